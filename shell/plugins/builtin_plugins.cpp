/*
 * Makes a plugin for each row of a static table, in table order, giving one newly made
 * SharedPluginState to every state factory, so plugins of one set share it and two sets do not.
 */
#include "plugins/builtin_plugins.h"

namespace virel {

std::span<const BuiltinPlugin> builtin_plugin_table() {
  // Static, because the returned span only refers to the rows.
  static const BuiltinPlugin kTable[] = {
      {"path", path_plugin_commands()},
      {"event", event_plugin_commands(), &make_event_state},
      {"window", window_plugin_commands()},
      {"webview", webview_plugin_commands()},
      {"app", app_plugin_commands(), &make_app_state},
      {"resources", resources_plugin_commands(), &make_resources_state},
      {"image", image_plugin_commands(), &make_image_state},
      {"menu", menu_plugin_commands(), &make_menu_state},
  };
  return kTable;
}

std::vector<std::unique_ptr<Plugin>> builtin_plugins(const AccessRules& rules) {
  const SharedState shared = std::make_shared<SharedPluginState>();
  std::vector<std::unique_ptr<Plugin>> plugins;
  for (const BuiltinPlugin& row : builtin_plugin_table()) {
    // Rows without a factory, such as path, get a null state.
    std::unique_ptr<PluginState> state = row.make_state != nullptr ? row.make_state(shared) : nullptr;
    plugins.push_back(std::make_unique<ManifestPlugin>(row.name, rules, row.commands, std::move(state)));
  }
  return plugins;
}

}  // namespace virel
