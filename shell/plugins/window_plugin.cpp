// The window plugin: the windows of the application, as the calling page sees them.
#include "plugins/builtin_plugins.h"

namespace virel {
namespace {

// The calling page's window.
Result<Json> title(const Invocation& call) { return Json(call.window.title()); }

Result<Json> get_all_windows(const Invocation& call) {
  Json::Array labels;
  for (Window* window : call.app.windows()) labels.emplace_back(window->label());
  return Json(std::move(labels));
}

constexpr ManifestPlugin::Command kCommands[] = {
    {"title", &title},
    {"get_all_windows", &get_all_windows},
};

}  // namespace

std::span<const ManifestPlugin::Command> window_plugin_commands() { return kCommands; }

}  // namespace virel
