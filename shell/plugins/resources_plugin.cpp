// The resources plugin: frees any resource of the calling page (images, menus, menu items). The
// table is shared with the plugins that make them; this plugin drops a page's resources when the
// page is gone.
#include "plugins/arguments.h"
#include "plugins/builtin_plugins.h"

namespace virel {
namespace {

class ResourcesState final : public PluginState {
 public:
  explicit ResourcesState(SharedState shared) : shared(std::move(shared)) {}
  void page_gone(std::string_view webview) override { shared->resources.drop_webview(webview); }
  SharedState shared;
};

Result<CommandValue> close(const Invocation& call) {
  auto rid = id_field(call.args, "rid");
  if (!rid) return rid.error();
  if (!call.state_as<ResourcesState>().shared->resources.remove(call.webview_label, *rid)) {
    return Error{"argument rid names no resource of this page"};
  }
  return Json();
}

constexpr ManifestPlugin::Command kCommands[] = {{"close", &close}};

}  // namespace

std::span<const ManifestPlugin::Command> resources_plugin_commands() { return kCommands; }
std::unique_ptr<PluginState> make_resources_state(const SharedState& shared) {
  return std::make_unique<ResourcesState>(shared);
}

}  // namespace virel
