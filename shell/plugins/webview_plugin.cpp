// The webview plugin: the web views of the application. Each window holds one web view of its own
// label.
#include "core/window/shell.h"
#include "plugins/builtin_plugins.h"

namespace virel {
namespace {

Result<CommandValue> get_all_webviews(const Invocation& call) {
  Json::Array webviews;
  for (Window* window : call.app.windows()) {
    webviews.emplace_back(Json::Object{{"label", Json(window->label())}, {"windowLabel", Json(window->label())}});
  }
  return CommandValue(Json(std::move(webviews)));
}

constexpr ManifestPlugin::Command kCommands[] = {
    {"get_all_webviews", &get_all_webviews},
};

}  // namespace

std::span<const ManifestPlugin::Command> webview_plugin_commands() { return kCommands; }

}  // namespace virel
