// The webview plugin: the web views of the application. Each window holds one web view of its own
// label; `label` names another one than the caller's.
#include "core/window/devtools_policy.h"
#include "core/window/shell.h"
#include "plugins/builtin_plugins.h"
#include "plugins/window_json.h"

namespace virel {
namespace {

Result<CommandValue> get_all_webviews(const Invocation& call) {
  Json::Array webviews;
  for (Window* window : call.app.windows()) {
    webviews.emplace_back(Json::Object{{"label", Json(window->label())}, {"windowLabel", Json(window->label())}});
  }
  return CommandValue(Json(std::move(webviews)));
}

// Relative to the window's content area.
Result<CommandValue> webview_position(const Invocation& call) {
  auto state = target_state(call);
  if (!state) return state.error();
  return position_json(state->webview, state->scale);
}

Result<CommandValue> webview_size(const Invocation& call) {
  auto state = target_state(call);
  if (!state) return state.error();
  return size_json(state->webview, state->scale);
}

Result<CommandValue> internal_toggle_devtools(const Invocation& call) {
  auto window = target_window(call);
  if (!window) return window.error();
  if (!devtools_allowed((*window)->record())) {
    return Error{"the developer tools are not enabled for window " + std::string((*window)->label())};
  }
  if ((*window)->native() == nullptr) return Error{"window " + std::string((*window)->label()) + " is gone"};
  (*window)->native()->toggle_devtools();
  return Json();
}

constexpr ManifestPlugin::Command kCommands[] = {
    {"get_all_webviews", &get_all_webviews},
    {"webview_position", &webview_position},
    {"webview_size", &webview_size},
    {"internal_toggle_devtools", &internal_toggle_devtools},
};

}  // namespace

std::span<const ManifestPlugin::Command> webview_plugin_commands() { return kCommands; }

}  // namespace virel
