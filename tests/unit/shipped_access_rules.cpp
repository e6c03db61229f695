/*
 * Turns the two JSON files named by VIREL_PERMISSIONS_PATH and VIREL_CAPABILITY_PATH into access
 * rules. Each file is read and parsed first, and a failure of either is returned before anything
 * is built. The core manifest, one manifest for each plugin and the single capability then go into
 * a builder, whose result is the function's own.
 */
#include "shipped_access_rules.h"

#include <fstream>
#include <sstream>

#include "core/base/json.h"

namespace virel::testing {
namespace {

Result<Json> read_json(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{std::string("cannot read ") + path};
  std::ostringstream text;
  text << in.rdbuf();
  auto json = Json::parse(text.str());
  if (!json) return Error{std::string(path) + ": " + json.error().message};
  return json;
}

// An absent value or one that is not a list gives an empty list, and items that are not strings
// are left out without an error.
std::vector<std::string> texts(const Json* list) {
  std::vector<std::string> out;
  if (list && list->as_array()) {
    for (const Json& item : *list->as_array()) {
      if (item.as_string()) out.push_back(*item.as_string());
    }
  }
  return out;
}

std::string text(const Json* value) { return value && value->as_string() ? *value->as_string() : std::string(); }

}  // namespace

Result<OwnedAccessRules> load_shipped_access_rules() {
  auto permissions = read_json(VIREL_PERMISSIONS_PATH);
  if (!permissions) return permissions.error();
  auto capability = read_json(VIREL_CAPABILITY_PATH);
  if (!capability) return capability.error();

  AccessRulesBuilder builder;
  const Json* core = permissions->find("core");
  builder.add_manifest({"core", PermissionSetSource{"default", "", texts(core ? core->find("default") : nullptr)}, {}, {}, {}});
  if (const Json* plugins = permissions->find("plugins"); plugins && plugins->as_object()) {
    for (const JsonMember& plugin : *plugins->as_object()) {
      builder.add_manifest(plugin_manifest(plugin.name, texts(plugin.value.find("default")), texts(plugin.value.find("other"))));
    }
  }
  Capability shipped{text(capability->find("identifier")), texts(capability->find("windows")),
                     texts(capability->find("webviews")), texts(capability->find("permissions")), false,
                     texts(capability->find("remote"))};
  // The capability starts as not local, and only a boolean "local" in the file changes that.
  if (const Json* local = capability->find("local"); local && local->as_bool()) shipped.local = *local->as_bool();
  builder.add_capability(std::move(shipped));
  return builder.build();
}

}  // namespace virel::testing
