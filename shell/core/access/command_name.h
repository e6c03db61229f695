// Command names and the identifiers derived from them, in one place.
//
// A page names a built-in plugin command "plugin:" + plugin + "|" + command; every other name is an
// application command. A plugin's permission manifest is keyed "core:" + plugin, and each of its
// commands has the permissions "allow-" and "deny-" + the command name with "_" written as "-".
// The gate, the rules builder and the plugins all read and write these forms through this header.
//
//   plugin_command_name("window", "set_title") == "plugin:window|set_title"
//   split_command_name("plugin:window|title|x") -> plugin "window", command "title"
//   plugin_manifest_key("window") == "core:window"
//   permission_identifier(PermissionEffect::allow, "set_title") == "allow-set-title"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace virel {

inline constexpr std::string_view kPluginCommandPrefix = "plugin:";
inline constexpr std::string_view kPluginManifestPrefix = "core:";

struct PluginCommandName {
  std::string_view plugin;   // "window"
  std::string_view command;  // "title"
};

// The plugin and command of a plugin command name: the plugin is the text up to the first '|', the
// command the text after it up to the next '|' or the end. Nothing for an application command.
// The access rules compare whole names, so a longer name reads the same parts only once a grant for
// exactly that longer name has admitted it.
std::optional<PluginCommandName> split_command_name(std::string_view name);

std::string plugin_command_name(std::string_view plugin, std::string_view command);

// "core:" + plugin; and back: the plugin of a manifest key, empty for "core" and other keys.
std::string plugin_manifest_key(std::string_view plugin);
std::string_view plugin_of_manifest_key(std::string_view key);

enum class PermissionEffect { allow, deny };
std::string permission_identifier(PermissionEffect effect, std::string_view command);

}  // namespace virel
