// What the window shell needs of one platform. Core declares it; exactly one backend, chosen by
// the build (VIREL_BACKEND), implements it in its own folder, and the entry hands it to start().
// Nothing else in the core knows which platform it runs on.
//
// A backend creates native windows with a web view and runs the event loop; it translates the
// engine's requests and events into calls on the core's ShellWindow, and decides nothing itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/assets/asset_origin.h"
#include "core/base/result.h"
#include "core/icon/image.h"
#include "core/startup/config_record.h"

namespace virel {

class ShellWindow;

// What the core decided for every web view, handed to the backend once when the loop is created.
struct EngineSetup {
  AssetOrigin assets;          // served from the asset protocol (ShellWindow::answer_asset)
  AssetOrigin commands;        // served from the command protocol (ShellWindow::admit_command)
  std::string bridge_script;   // injected at document start into every frame
  std::string identifier;      // the application's identifier (data folder, application id)
  const std::optional<Image>* default_icon = nullptr;  // for windows that configure none
  // The system asks the application to end (a logout, a shutdown, a terminal's interrupt): every
  // window closes as its close button closes it, and the loop ends with 0 after the last one.
  std::function<void()> close_all_windows;
  bool forget_permissions = false;  // the remembered answers to permission requests are dropped
};

// What the core decided for one window.
struct WindowSetup {
  const WindowRecord& record;
  std::string start_address;  // the page the web view opens
};

// One native window holding one web view. Destroying it closes the native window without a
// closed() report, as when the shell ends.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual std::string title() const = 0;
  virtual Result<void> set_title(std::string_view title) = 0;  // valid UTF-8
  // Runs script in the web view's main frame (host-to-page events), without waiting for it.
  virtual void evaluate_script(const std::string& script) = 0;
  // Closes the window as its close button does; ShellWindow::closed() follows.
  virtual void close() = 0;
};

class ShellPlatform {
 public:
  virtual ~ShellPlatform() = default;

  // Start-up. Safe on any thread: they run before the event loop exists.
  // Starts a thread with exactly `stack_size` bytes of stack and waits for it to end. The error is
  // the system's description of why the thread could not be created.
  virtual Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*),
                                              void* argument) = 0;
  // The default window icon made from the executable's application icon (the group's bytes as the
  // build carries them); nothing when it cannot be made.
  virtual std::optional<Image> default_window_icon(std::span<const std::uint8_t> icon_group) = 0;

  // The shell, on the main thread, in this order.
  virtual AssetOriginForm asset_origin_form() const = 0;
  virtual Result<std::array<std::uint8_t, 16>> random_key() = 0;  // the per-launch key
  // Creates the event loop on the calling thread, which must be the process's main thread.
  virtual Result<void> create_event_loop(const EngineSetup& setup) = 0;
  // A native window and its web view for `window`, which receives its requests and events.
  virtual Result<std::unique_ptr<NativeWindow>> create_window(ShellWindow& window, const WindowSetup& setup) = 0;
  // Runs the loop until quit_event_loop(); returns its code.
  virtual int run_event_loop() = 0;
  virtual void quit_event_loop(int code) = 0;
};

// The backend that the build links.
ShellPlatform& native_platform();

}  // namespace virel
