#include "plugins/builtin_plugins.h"

namespace virel {

std::span<const BuiltinPlugin> builtin_plugin_table() {
  static const BuiltinPlugin kTable[] = {
      {"path", {}},
      {"event", {}},
      {"window", window_plugin_commands()},
      {"webview", webview_plugin_commands()},
      {"app", app_plugin_commands()},
      {"resources", {}},
      {"image", {}},
      {"menu", {}},
  };
  return kTable;
}

std::vector<std::unique_ptr<Plugin>> builtin_plugins(const AccessRules& rules) {
  std::vector<std::unique_ptr<Plugin>> plugins;
  for (const BuiltinPlugin& row : builtin_plugin_table()) {
    plugins.push_back(std::make_unique<ManifestPlugin>(row.name, rules, row.commands));
  }
  return plugins;
}

}  // namespace virel
