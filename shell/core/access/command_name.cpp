/*
 * Builds and splits command, manifest and permission names by plain text operations, without
 * checking that the parts are well formed. The split results are views into the caller's string,
 * which must outlive them, while the builders return strings of their own.
 */
#include "core/access/command_name.h"

namespace virel {

std::optional<PluginCommandName> split_command_name(std::string_view name) {
  if (!name.starts_with(kPluginCommandPrefix)) return std::nullopt;
  name.remove_prefix(kPluginCommandPrefix.size());
  const std::size_t bar = name.find('|');
  // Without a bar the name still counts as a plugin command, with an empty command part:
  // "plugin:window" gives "window" and "".
  if (bar == std::string_view::npos) return PluginCommandName{name, {}};
  const std::string_view rest = name.substr(bar + 1);
  return PluginCommandName{name.substr(0, bar), rest.substr(0, rest.find('|'))};
}

std::string plugin_command_name(std::string_view plugin, std::string_view command) {
  std::string name(kPluginCommandPrefix);
  name.append(plugin).append("|").append(command);
  return name;
}

std::string plugin_manifest_key(std::string_view plugin) {
  return std::string(kPluginManifestPrefix).append(plugin);
}

std::string_view plugin_of_manifest_key(std::string_view key) {
  return key.starts_with(kPluginManifestPrefix) ? key.substr(kPluginManifestPrefix.size()) : std::string_view();
}

std::string permission_identifier(PermissionEffect effect, std::string_view command) {
  std::string identifier = effect == PermissionEffect::allow ? "allow-" : "deny-";
  // The mapping is one-way: "set_title" and "set-title" both end in "set-title".
  for (char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

}  // namespace virel
