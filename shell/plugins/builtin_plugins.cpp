#include "plugins/builtin_plugins.h"

namespace virel {

BuiltinPlugins::BuiltinPlugins(const AccessRules& rules) {
  const std::pair<std::string_view, std::span<const ManifestPlugin::Command>> registered[] = {
      {"path", {}},
      {"event", {}},
      {"window", window_plugin_commands()},
      {"webview", webview_plugin_commands()},
      {"app", app_plugin_commands()},
      {"resources", {}},
      {"image", {}},
      {"menu", {}},
  };
  for (const auto& [name, commands] : registered) {
    plugins_.push_back(std::make_unique<ManifestPlugin>(name, rules, commands));
    pointers_.push_back(plugins_.back().get());
  }
}

}  // namespace virel
