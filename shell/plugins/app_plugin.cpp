// The app plugin: the application's identity, as the package information and the configuration
// record give it, and application events (the window list changing, the application about to
// quit) for the pages that register for them.
#include <algorithm>

#include "core/startup/app_context.h"
#include "core/window/shell.h"
#include "plugins/arguments.h"
#include "plugins/builtin_plugins.h"
#include "plugins/listener_table.h"

namespace virel {
namespace {

// These names are both what a page passes to register_listener and what it gets back in the
// "event" field.
constexpr std::string_view kWindowsChanged = "windows-changed";
constexpr std::string_view kExitRequested = "exit-requested";

// Holds the pages' listeners and turns window events into the two application events.
class AppState final : public PluginState {
 public:
  // The list sent after a close leaves out the closing window, whether or not the shell still
  // lists it: with "main" and "settings" open, closing "settings" sends only "main". A close
  // request counts as an exit only while one window is open; with two, nothing is sent.
  void window_event(ShellWindow& window, const WindowEvent& event) override {
    Shell& shell = window.shell();
    if (event.kind == WindowEvent::Kind::opened || event.kind == WindowEvent::Kind::closed) {
      Json::Array labels;
      for (ShellWindow* open : shell.shell_windows()) {
        if (event.kind != WindowEvent::Kind::closed || open != &window) labels.emplace_back(open->label());
      }
      deliver(shell, kWindowsChanged, Json::Object{{"windows", Json(std::move(labels))}});
    } else if (event.kind == WindowEvent::Kind::close_requested && shell.shell_windows().size() == 1) {
      // Closing the last window ends the application.
      deliver(shell, kExitRequested, Json::Object{{"window", Json(window.label())}});
    }
  }
  void page_gone(std::string_view webview) override { listeners.drop_webview(webview); }

  // Finds each window by its label at the time of delivery, so a listener whose window is gone is
  // skipped. Nothing comes back from the pages: a handler here cannot hold up the exit.
  void deliver(const Shell& shell, std::string_view event, const Json& payload) const {
    for (const Listener& listener : listeners.listening(event)) {
      if (ShellWindow* window = shell.find_shell_window(listener.webview)) {
        window->deliver(listener.handler, Json::Object{{"event", Json(event)}, {"payload", payload}});
      }
    }
  }

  ListenerTable listeners;
};

Result<CommandValue> version(const Invocation& call) { return Json(call.app.context().package.version.to_string()); }
Result<CommandValue> name(const Invocation& call) { return Json(call.app.context().package.name); }
Result<CommandValue> identifier(const Invocation& call) { return Json(call.app.context().config.identifier); }
Result<CommandValue> shell_version(const Invocation&) { return Json(VIREL_SHELL_VERSION); }
Result<CommandValue> supports_multiple_windows(const Invocation&) { return Json(true); }

// Answers null, not an error, when the platform names no installer for the package.
Result<CommandValue> bundle_type(const Invocation& call) {
  const std::optional<std::string> installed =
      call.platform.installed_by(call.app.context().package.package_name);
  return installed ? Json(*installed) : Json();
}

// Checks the event name before anything is stored, so a misspelled name fails at once instead of
// leaving a listener that never fires.
Result<CommandValue> register_listener(const Invocation& call) {
  auto event = string_field(call.args, "event");
  if (!event) return event.error();
  if (*event != kWindowsChanged && *event != kExitRequested) {
    return Error{"argument event must be windows-changed or exit-requested"};
  }
  auto handler = id_field(call.args, "handler");
  if (!handler) return handler.error();
  // Filed under the calling page's label, which deliver uses to find the window and page_gone to
  // drop the entry. An id of 0 means that the table took no more.
  const std::uint64_t id = call.state_as<AppState>().listeners.add(call.webview_label, *event, *handler);
  if (id == 0) return Error{"this page holds too many listeners"};
  return Json(id);
}

Result<CommandValue> remove_listener(const Invocation& call) {
  auto id = id_field(call.args, "id");
  if (!id) return id.error();
  // The caller's label goes with the id, and an id not found under it is an error, not a quiet
  // success.
  if (!call.state_as<AppState>().listeners.remove(call.webview_label, *id)) {
    return Error{"argument id names no listener of this page"};
  }
  return Json();
}

// Command names as callers give them, each with its handler. The array has static storage, so the
// span that app_plugin_commands returns stays valid.
constexpr ManifestPlugin::Command kCommands[] = {
    {"version", &version},
    {"name", &name},
    {"identifier", &identifier},
    {"shell_version", &shell_version},
    {"bundle_type", &bundle_type},
    {"register_listener", &register_listener},
    {"remove_listener", &remove_listener},
    {"supports_multiple_windows", &supports_multiple_windows},
};

}  // namespace

std::span<const ManifestPlugin::Command> app_plugin_commands() { return kCommands; }
std::unique_ptr<PluginState> make_app_state(const SharedState&) { return std::make_unique<AppState>(); }

}  // namespace virel
