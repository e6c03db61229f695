#include "core/access/gate.h"

namespace virel {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

struct PluginName {
  std::string_view plugin;
  std::string_view command;
};

// "plugin:<plugin>|<command>[|...]": the plugin is the text up to the first '|', the command the
// text after it up to the next '|'. The rules themselves compare the whole name, so a longer name
// is only ever read here once a grant for exactly that name has admitted it.
PluginName split_plugin_command(std::string_view name) {
  name.remove_prefix(kPluginPrefix.size());
  const std::size_t bar = name.find('|');
  if (bar == std::string_view::npos) return {name, {}};
  const std::string_view rest = name.substr(bar + 1);
  return {name.substr(0, bar), rest.substr(0, rest.find('|'))};
}

std::string not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace

std::string not_allowed_message(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string PluginCall::not_found_message() const { return not_found(command); }

std::string ApplicationCall::not_found_message() const { return not_found(command); }

GateDecision decide(const AccessAuthority& authority, std::string_view command, std::string_view window_label,
                    std::string_view webview_label, const PageOrigin& origin) {
  AdmittingGrants grants = authority.resolve(command, window_label, webview_label, origin);
  const bool app_manifest = authority.app_manifest();

  const bool is_plugin_command = command.starts_with(kPluginPrefix);
  const bool rules_decide = is_plugin_command || !origin.is_local() || app_manifest;
  if (rules_decide && grants.empty()) return Refusal{not_allowed_message(command)};

  if (!is_plugin_command) return ApplicationCall{std::string(command)};
  const PluginName name = split_plugin_command(command);
  return PluginCall{std::string(name.plugin), std::string(name.command), std::move(grants)};
}

}  // namespace virel
