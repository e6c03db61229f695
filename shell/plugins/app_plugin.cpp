// The app plugin: the application's identity, as the package information and the configuration
// record give it.
#include "core/startup/app_context.h"
#include "core/window/shell.h"
#include "plugins/builtin_plugins.h"

namespace virel {
namespace {

Result<CommandValue> version(const Invocation& call) { return Json(call.app.context().package.version.to_string()); }
Result<CommandValue> name(const Invocation& call) { return Json(call.app.context().package.name); }
Result<CommandValue> identifier(const Invocation& call) { return Json(call.app.context().config.identifier); }
Result<CommandValue> shell_version(const Invocation&) { return Json(VIREL_SHELL_VERSION); }
Result<CommandValue> supports_multiple_windows(const Invocation&) { return Json(true); }

constexpr ManifestPlugin::Command kCommands[] = {
    {"version", &version},
    {"name", &name},
    {"identifier", &identifier},
    {"shell_version", &shell_version},
    {"supports_multiple_windows", &supports_multiple_windows},
};

}  // namespace

std::span<const ManifestPlugin::Command> app_plugin_commands() { return kCommands; }

}  // namespace virel
