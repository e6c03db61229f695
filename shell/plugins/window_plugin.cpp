// The window plugin: the windows of the application, as the calling page sees them.
#include "core/window/shell.h"
#include "plugins/builtin_plugins.h"

namespace virel {
namespace {

// The calling page's window.
Result<CommandValue> title(const Invocation& call) { return Json(call.window.title()); }

Result<CommandValue> get_all_windows(const Invocation& call) {
  Json::Array labels;
  for (Window* window : call.app.windows()) labels.emplace_back(window->label());
  return CommandValue(Json(std::move(labels)));
}

constexpr ManifestPlugin::Command kCommands[] = {
    {"title", &title},
    {"get_all_windows", &get_all_windows},
};

}  // namespace

std::span<const ManifestPlugin::Command> window_plugin_commands() { return kCommands; }

}  // namespace virel
