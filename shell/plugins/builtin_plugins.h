// The window shell's built-in plugins, registered in this order: path, event, window, webview, app,
// resources, image, menu. No tray plugin runs in this shell.
//
//   BuiltinPlugins plugins(context.access.rules());
//   run_command(decision, args, plugins.list(), site);
#pragma once

#include <memory>
#include <vector>

#include "core/access/access_rules.h"
#include "core/bridge/plugin.h"

namespace virel {

class BuiltinPlugins {
 public:
  explicit BuiltinPlugins(const AccessRules& rules);
  std::span<Plugin* const> list() const { return pointers_; }

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<Plugin*> pointers_;
};

// The commands each plugin carries out so far; the rest of its manifest answers "not available".
std::span<const ManifestPlugin::Command> app_plugin_commands();
std::span<const ManifestPlugin::Command> window_plugin_commands();
std::span<const ManifestPlugin::Command> webview_plugin_commands();

}  // namespace virel
