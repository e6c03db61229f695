// The platform-neutral window shell: the application's windows, what their pages may do, and the
// order of their lives. A backend (ShellPlatform) creates the native windows and runs the loop; it
// hands every engine request and event of a window to that window's ShellWindow here.
//
//   Shell shell(std::move(builder), std::move(context), platform, &builtin_plugins);
//   if (auto built = shell.build(); !built) fail(built.error());   // the event loop, the bridge
//   if (auto ready = shell.ready(); !ready) fail(ready.error());   // configured windows, then the hook
//   return shell.run();                                            // until the last window closes
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/command_protocol.h"
#include "core/bridge/plugin.h"
#include "core/bridge/request_entry.h"
#include "core/policy/load_failure.h"
#include "core/policy/page_recovery.h"
#include "core/policy/window_closing.h"
#include "core/policy/window_downloads.h"
#include "core/policy/window_navigation.h"
#include "core/policy/window_print.h"
#include "core/startup/app_context.h"
#include "core/startup/builder.h"
#include "core/window/shell_addresses.h"
#include "core/window/shell_platform.h"
#include "core/window/window.h"

namespace virel {

class Shell;
class PermissionRequests;  // core/policy/permission_requests.h
class PermissionStore;
class PermissionStores;

// The shell's built-in plugins, made once the shell is built, in registration order.
using PluginFactory = std::vector<std::unique_ptr<Plugin>> (*)(const AccessRules& rules);

// One window of the shell with its one web view, both labelled by the window record. To the core's
// state machines it is the window's primitives (those of its native window), and it sees the
// questions they ask through it, so that the page's recovery asks nothing over them.
class ShellWindow final : public Window, public WindowPrimitives {
 public:
  ShellWindow(Shell& shell, WindowRecord record, std::string origin);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  std::string_view label() const override { return record_.label; }
  std::string title() const override;
  Result<void> set_title(std::string_view title) override;

  // Every engine request of this window's web view for one of our hosts, as the backend reads it
  // (request_entry.h); `later` gets the response when the outcome is Later.
  RequestOutcome serve_request(const EngineRequest& request, ResponseReply later);
  // A web message from the document at `source` in this window's web view (command_message.h):
  // a command message goes through serve_request() and `reply` gets the answer to post back to the
  // sending frame, now or later; any other message, and a dropped command, get none.
  void serve_message(std::string_view source, std::string_view message, std::function<void(std::string)> reply);

  // Events, as the backend reports them.
  void event(const WindowEvent& event);
  void page_gone();  // the web view left its page: what belonged to the page is dropped
  void closed();     // the native window is gone; the shell drops this window (`this` is deleted)

  // Delivers a host-to-page event to the listener `handler` of the web view's page.
  void deliver(std::uint64_t handler, const Json& payload);

  // The native window's primitives, once it exists.
  QuestionId ask(const Question& question, QuestionAnswered answered) override;
  void withdraw(QuestionId question) override;
  void navigate(const std::string& address) override;
  void reload(bool bypass_cache) override;
  void go_back() override;
  void go_forward() override;
  void show_page(const std::string& html) override;
  void end_content_process() override;
  void show_strip(const Strip& strip, StripAnswered answered) override;
  void hide_strip() override;
  void show_at(const Rect& content) override;

  // What the window does when its page cannot be shown, and its keys; the backend reports the
  // engine's loads, processes and keys here. Made with the native window.
  PageRecovery& recovery() { return *recovery_; }

  const WindowRecord& record() const { return record_; }
  const std::string& origin() const { return origin_; }  // of the start page; local assets answer it
  Shell& shell() const { return shell_; }
  NativeWindow* native() const { return native_.get(); }  // null until created
  // The web view's permission requests and queries, as the backend reads them from its engine.
  PermissionRequests& permissions() const { return *permissions_; }
  WindowDownloads& downloads() { return *downloads_; }     // once the native window exists
  // What its pages may open and where they may take it.
  WindowNavigation& navigation() const { return *navigation_; }
  // How the window closes (the close button, the page, the system's end): once it exists.
  WindowClosing& closing() { return *closing_; }
  // Whether a print request opens the print dialog.
  WindowPrint& print() { return print_; }
  // A click or a key press of the person in the page: the gesture that downloads and printing need.
  void person_input();

 private:
  friend class Shell;
  Shell& shell_;
  WindowRecord record_;
  std::string origin_;
  std::unique_ptr<WindowNavigation> navigation_;  // outlives the native window, whose engine may still ask it
  std::unique_ptr<NativeWindow> native_;
  // The state machines act through this window's primitives: they go before what those use.
  std::set<QuestionId> asked_;  // questions asked through this window and still open
  std::unique_ptr<PageRecovery> recovery_;
  std::unique_ptr<PermissionRequests> permissions_;
  std::unique_ptr<WindowDownloads> downloads_;
  std::unique_ptr<WindowClosing> closing_;
  WindowPrint print_;
};

class Shell final : public App {
 public:
  Shell(Builder builder, ApplicationContext context, ShellPlatform& platform, PluginFactory plugins);
  ~Shell() override;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  Result<void> build();
  Result<void> ready();
  int run();

  Window* find_window(std::string_view label) override;
  std::vector<Window*> windows() override;
  const ApplicationContext& context() const override { return context_; }

  // A window made while the shell runs; the same as a configured window.
  Result<ShellWindow*> open_window(WindowRecord record);
  ShellWindow* find_shell_window(std::string_view label) const;
  // The system ends the client: every window closes in the order they were opened, as its close
  // button would close it, except that nothing over it and no page can hold it (WindowClosing).
  void close_all_windows();
  // A window's setup failed after the event loop started (an engine that builds its web view
  // asynchronously): the fatal setup failure, as before the loop (fatal.h), and the loop ends with it.
  void setup_failed(std::string_view message);
  std::vector<ShellWindow*> shell_windows() const;

  const ShellAddresses& addresses() const { return addresses_; }
  const CommandProtocol& commands() const { return *commands_; }
  std::span<Plugin* const> plugins() const { return plugin_pointers_; }
  ShellPlatform& platform() const { return platform_; }
  // The part of the platform that plugins reach (every call carries it as Invocation::platform).
  const PluginPlatform& plugin_platform() const { return *plugin_platform_; }
  // The language of the client's own words (questions, its pages), from the person's preferences.
  Language language() const { return language_; }

 private:
  friend class ShellWindow;
  void window_closed(ShellWindow* window);
  // This launch hands over to the profile's running client, or becomes it.
  Result<void> claim_profile();
  InstanceReply later_launch(const InstanceRequest& request);
  // Drops the remembered answers to permission requests of the profile; whether they are gone.
  bool forget_permissions();
  // The folder of the profile the configured windows keep (empty when there is none).
  std::string profile_folder() const;
  PermissionStore& permission_store(const WindowRecord& record);

  Builder builder_;
  ApplicationContext context_;
  ShellPlatform& platform_;
  std::unique_ptr<PluginPlatform> plugin_platform_;
  PluginFactory plugin_factory_;
  ShellAddresses addresses_;
  AssetProtocol assets_;
  std::optional<InvokeKey> key_;
  std::optional<CommandProtocol> commands_;
  std::optional<RequestEntry> requests_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<Plugin*> plugin_pointers_;
  std::unique_ptr<PermissionStores> permission_stores_;  // outlive the windows that use them
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  Language language_ = Language::chinese;
  bool ending_ = false;
  bool handed_over_ = false;  // another client runs this profile: this launch opens nothing
};

// Building the application failed before its event loop ran.
struct BuildFailure {
  std::string message;
};
// A configured window, its web view or the setup hook failed at the ready event.
struct SetupFailure {
  std::string message;
};
using RunOutcome = std::variant<int, BuildFailure, SetupFailure>;  // int: the event loop's exit code

// Builds the shell from the context, delivers its ready event and runs its loop on the calling
// thread, which must be the process's main thread.
RunOutcome run_shell(Builder builder, ApplicationContext context, ShellPlatform& platform, PluginFactory plugins);

}  // namespace virel
