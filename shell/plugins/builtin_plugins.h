// The window shell's built-in plugins, registered from one table in this order: path, event,
// window, webview, app, resources, image, menu. No tray plugin runs in this shell.
//
//   std::vector<std::unique_ptr<Plugin>> plugins = builtin_plugins(context.access.rules());
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/access/access_rules.h"
#include "core/bridge/plugin.h"

namespace virel {

std::vector<std::unique_ptr<Plugin>> builtin_plugins(const AccessRules& rules);

// One row of the table: a plugin's name and the handlers of its manifest commands.
struct BuiltinPlugin {
  std::string_view name;
  std::span<const ManifestPlugin::Command> commands;
};
std::span<const BuiltinPlugin> builtin_plugin_table();

// The commands each plugin carries out so far; the rest of its manifest answers "not available".
std::span<const ManifestPlugin::Command> app_plugin_commands();
std::span<const ManifestPlugin::Command> window_plugin_commands();
std::span<const ManifestPlugin::Command> webview_plugin_commands();

}  // namespace virel
