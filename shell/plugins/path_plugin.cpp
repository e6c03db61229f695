// The path plugin: paths computed by the platform's rules (POSIX on Linux, Windows on Windows: the
// platform's path_rules()). Every command only computes: nothing is created, read or listed; a path
// asked for below one of the user's folders stays below it.
#include <array>
#include <vector>

#include "core/base/text.h"
#include "core/path/path_rules.h"
#include "core/window/shell.h"
#include "plugins/arguments.h"
#include "plugins/builtin_plugins.h"

namespace virel {
namespace {

struct Directory {
  std::string_view name;
  UserFolder folder;
  std::string_view below;  // below the application's folder: "" or "logs"
  bool for_app;            // under the application's identifier
};

// Two names can start from the same user folder: appLocalData and appLog both use local_data, and
// only `below` sets the logs apart.
constexpr Directory kDirectories[] = {
    {"appData", UserFolder::data, "", true},
    {"appLocalData", UserFolder::local_data, "", true},
    {"appConfig", UserFolder::config, "", true},
    {"appCache", UserFolder::cache, "", true},
    {"appLog", UserFolder::local_data, "logs", true},
    {"data", UserFolder::data, "", false},
    {"localData", UserFolder::local_data, "", false},
    {"config", UserFolder::config, "", false},
    {"cache", UserFolder::cache, "", false},
    {"home", UserFolder::home, "", false},
    {"temp", UserFolder::temp, "", false},
    {"desktop", UserFolder::desktop, "", false},
    {"document", UserFolder::documents, "", false},
    {"download", UserFolder::downloads, "", false},
    {"picture", UserFolder::pictures, "", false},
    {"audio", UserFolder::music, "", false},
    {"video", UserFolder::videos, "", false},
    {"public", UserFolder::public_share, "", false},
    {"template", UserFolder::templates, "", false},
    {"runtime", UserFolder::runtime, "", false},
    {"font", UserFolder::fonts, "", false},
};

// A path argument: text a file name may hold (UTF-8, no NUL).
Result<std::string> path_text(const Json& value, std::string_view name) {
  if (value.as_string() == nullptr) return Error{"argument " + std::string(name) + " must be a string"};
  const std::string& text = *value.as_string();
  // A NUL would end the path early in any system call that takes a C string, so the name used
  // would differ from the one checked.
  if (text.find('\0') != std::string::npos) return Error{"argument " + std::string(name) + " must not hold a NUL"};
  // The size counts bytes, not characters: 65536 bytes of text still pass.
  if (text.size() > 65536) return Error{"argument " + std::string(name) + " is longer than 65536 bytes"};
  return text;
}

Result<std::string> path_field(const Json& args, std::string_view name) {
  auto value = any_field(args, name);
  if (!value) return value.error();
  return path_text(**value, name);
}

// All or nothing: the first bad element fails the whole call, and its error names the index, as in
// "paths[2]". An empty array passes and gives an empty list, which the callers hand to the path
// rules as it is.
Result<std::vector<std::string>> paths_field(const Json& args) {
  auto value = any_field(args, "paths");
  if (!value) return value.error();
  const Json::Array* array = (*value)->as_array();
  if (array == nullptr) return Error{"argument paths must be an array of strings"};
  if (array->size() > 1024) return Error{"argument paths holds more than 1024 paths"};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < array->size(); ++i) {
    auto path = path_text((*array)[i], "paths[" + std::to_string(i) + "]");
    if (!path) return path.error();
    paths.push_back(std::move(*path));
  }
  return paths;
}

const PathRules& rules_of(const Invocation& call) { return call.platform.path_rules(); }

// Finds the table row by its exact name, builds the folder's path from parts and, if the page gave
// a `path`, adds it and checks that the result is still within the folder.
Result<CommandValue> resolve_directory(const Invocation& call) {
  auto name = string_field(call.args, "directory");
  if (!name) return name.error();
  for (const Directory& directory : kDirectories) {
    if (directory.name != *name) continue;
    std::optional<std::string> folder = call.platform.user_folder(directory.folder);
    if (!folder) return Error{"this system has no " + *name + " folder"};
    std::vector<std::string> parts = {*folder};
    // For appLog the parts become the local data folder, the identifier and "logs". For appData
    // the last part is an empty string, which is left to join.
    if (directory.for_app) parts.insert(parts.end(), {call.app.context().config.identifier, std::string(directory.below)});
    auto sub = optional_string_field(call.args, "path");
    if (!sub) return sub.error();
    if (!*sub) return Json(rules_of(call).join(parts));
    // The optional reader only yields the string, so it goes through path_text for the same NUL
    // and length limits as the other path arguments.
    auto checked = path_text(Json(**sub), "path");
    if (!checked) return checked.error();
    // Must be joined before `path` is pushed, since it is what the result is measured against. It
    // includes the identifier and "logs": for appLog, "../x" is refused though it would still lie
    // in the application's own folder.
    const std::string base = rules_of(call).join(parts);
    parts.push_back(std::move(*checked));
    std::string joined = rules_of(call).join(parts);
    // A page asks for a place in this folder: ".." that climbs out of it names another folder.
    if (!path_within(rules_of(call), base, joined)) return Error{"argument path leads out of the " + *name + " folder"};
    return Json(std::move(joined));
  }
  // Reached only when no row matched, as a matching row returns in every case. The comparison is
  // exact, so "appdata" ends here.
  return Error{"argument directory names no folder this client knows: " + *name};
}

// The working directory is passed in because the rules work on text alone and need a starting
// point for paths that are not absolute.
Result<CommandValue> resolve(const Invocation& call) {
  auto paths = paths_field(call.args);
  if (!paths) return paths.error();
  return Json(rules_of(call).resolve(*paths, call.platform.working_directory()));
}

Result<CommandValue> join(const Invocation& call) {
  auto paths = paths_field(call.args);
  if (!paths) return paths.error();
  return Json(rules_of(call).join(*paths));
}

// One handler for the commands that take a single path and differ only in the rule they apply. The
// method is a template argument, so each instance is a plain function whose address fits the
// command table.
template <auto PathRules::*compute>
Result<CommandValue> of_path(const Invocation& call) {
  auto path = path_field(call.args, "path");
  if (!path) return path.error();
  // The inner parentheses are needed: a call binds tighter than .*, so without them `compute`
  // itself would be called.
  return Json((rules_of(call).*compute)(*path));
}


// Has its own handler because of the second argument: a missing `ext` becomes an empty string.
Result<CommandValue> basename(const Invocation& call) {
  auto path = path_field(call.args, "path");
  if (!path) return path.error();
  auto ext = optional_string_field(call.args, "ext");
  if (!ext) return ext.error();
  return Json(rules_of(call).basename(*path, ext->value_or("")));
}

// The answer depends on the platform's rules: C:\x is absolute by the Windows rules and relative
// by the POSIX ones.
Result<CommandValue> is_absolute(const Invocation& call) {
  auto path = path_field(call.args, "path");
  if (!path) return path.error();
  return Json(rules_of(call).is_absolute(*path));
}

constexpr ManifestPlugin::Command kCommands[] = {
    {"resolve_directory", &resolve_directory},
    {"resolve", &resolve},
    {"normalize", &of_path<&PathRules::normalize>},
    {"join", &join},
    {"dirname", &of_path<&PathRules::dirname>},
    {"extname", &of_path<&PathRules::extname>},
    {"basename", &basename},
    {"is_absolute", &is_absolute},
};

}  // namespace

// The span only points at the table, which has static storage, so it stays valid for as long as
// the program runs.
std::span<const ManifestPlugin::Command> path_plugin_commands() { return kCommands; }

}  // namespace virel
