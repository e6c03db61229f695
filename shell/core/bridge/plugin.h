// The plugin extension point: a built-in plugin is a named group of host commands that pages call
// as "plugin:<name>|<command>".
//
// The gate has already admitted a call when a plugin sees it; the plugin receives the grants that
// admitted it (the scopes a command may honour live there). A plugin answers through the reply it is
// given, at once or later (a command that waits on the platform answers when the work finishes);
// every call is answered exactly once. A command it does not carry ends in "Command <command> not
// found".
//
// Most plugins are a ManifestPlugin: one table of handlers, each naming a command of the plugin's
// permission manifest ("core:<name>"); unit tests check that every handler's name is one.
//
//   constexpr ManifestPlugin::Command kCommands[] = {{"title", &title}, {"popup", nullptr, &popup}};
//   Result<CommandValue> title(const Invocation& call) { return Json(call.window.title()); }
//   void popup(const Invocation& call, CommandReply reply) { ...; later: reply(Json(true)); }
//
// A plugin that keeps something between calls (listeners, resources) owns one PluginState, which
// its handlers reach as call.state_as<T>() and which hears the windows' events. A plugin reaches the
// platform only through call.platform (plugin_platform.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/access/access_authority.h"
#include "core/access/gate.h"
#include "core/base/json.h"
#include "core/base/result.h"
#include "core/bridge/plugin_platform.h"
#include "core/window/window.h"

namespace virel {

class ShellWindow;

// A command's result: JSON, or raw bytes (image pixels), which the page receives as a Uint8Array.
using CommandValue = std::variant<Json, std::vector<std::uint8_t>>;
using CommandReply = std::function<void(Result<CommandValue>)>;

// Where a call comes from.
struct CallSite {
  App& app;
  ShellWindow& window;             // the window that holds the calling web view
  std::string_view webview_label;  // the calling web view
  const PluginPlatform& platform;  // all that plugins reach of the platform
};

// What the shell tells its plugins about its windows.
struct WindowEvent {
  enum class Kind {
    resized, moved, focused, blurred, scale_changed, theme_changed, close_requested, opened, closed,
    drag_entered, drag_over, drag_dropped, drag_left,  // files dragged over the window (drag_event.h)
  };
  Kind kind;
  Json payload;  // sizes and positions in physical pixels
};

// What one plugin keeps between calls; it lives as long as the plugin.
class PluginState {
 public:
  virtual ~PluginState() = default;
  virtual void window_event(ShellWindow& /*window*/, const WindowEvent& /*event*/) {}
  virtual void page_gone(std::string_view /*webview_label*/) {}
};

// One admitted call, on the main thread. The references hold for the handler's call only: a
// handler that answers later copies what it needs.
struct Invocation {
  const Json& args;
  std::span<const std::uint8_t> bytes;  // raw bytes sent beside the arguments; usually empty
  const AdmittingGrants& grants;
  App& app;
  ShellWindow& window;
  std::string_view webview_label;
  const PluginPlatform& platform;  // what the plugin may ask of the platform; nothing else of it
  PluginState* state = nullptr;    // the called plugin's, when it keeps one

  template <class T>
  T& state_as() const {
    return static_cast<T&>(*state);
  }
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Carries out `command`, answering through `reply`; false (and `reply` untouched) when the
  // plugin has no such command.
  virtual bool invoke(std::string_view command, const Invocation& call, CommandReply& reply) = 0;

  // A window's event, and a web view whose page is gone (navigated away or closed): resources and
  // listeners that belong to it are dropped.
  virtual void window_event(ShellWindow& /*window*/, const WindowEvent& /*event*/) {}
  virtual void page_gone(std::string_view /*webview_label*/) {}
};

// A plugin whose commands are those of its permission manifest. It carries out the commands it
// has a handler for; every other command of its manifest fails with an error naming it, so that a
// granted command is never mistaken for a success.
class ManifestPlugin : public Plugin {
 public:
  using Handler = Result<CommandValue> (*)(const Invocation& call);
  using LaterHandler = void (*)(const Invocation& call, CommandReply reply);
  struct Command {
    std::string_view name;
    Handler handler = nullptr;            // answers at once
    LaterHandler later_handler = nullptr;  // answers through the reply, now or later
  };

  ManifestPlugin(std::string_view name, const AccessRules& rules, std::span<const Command> commands,
                 std::unique_ptr<PluginState> state = nullptr);
  std::string_view name() const override { return name_; }
  bool invoke(std::string_view command, const Invocation& call, CommandReply& reply) override;
  void window_event(ShellWindow& window, const WindowEvent& event) override;
  void page_gone(std::string_view webview_label) override;
  PluginState* state() const { return state_.get(); }
  std::span<const Command> commands() const { return commands_; }

 private:
  bool manifest_lists(std::string_view command) const;

  std::string_view name_;
  const PermissionManifest* manifest_;  // null when the rules carry no manifest of this name
  std::span<const Command> commands_;
  std::unique_ptr<PluginState> state_;
};

// Runs what the gate admitted: a plugin call goes to the running plugin of that name, with the
// admitting grants; an application call goes to the application's command handler, and this
// application registers none, so it is not found.
void run_command(const std::variant<PluginCall, ApplicationCall>& call, const Json& args,
                 std::span<const std::uint8_t> bytes, std::span<Plugin* const> plugins, const CallSite& site,
                 CommandReply reply);

}  // namespace virel
