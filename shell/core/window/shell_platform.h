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
#include <vector>

#include "core/assets/asset_origin.h"
#include "core/base/result.h"
#include "core/bridge/plugin_platform.h"
#include "core/icon/image.h"
#include "core/path/path_rules.h"
#include "core/startup/config_record.h"
#include "core/startup/instance.h"
#include "core/window/geometry.h"
#include "core/window/menu_model.h"
#include "core/policy/command_line.h"
#include "core/policy/window_closing.h"
#include "core/policy/window_primitives.h"

namespace virel {

class ShellWindow;

// What the core decided for every web view, handed to the backend once when the loop is created.
struct EngineSetup {
  AssetOrigin assets;          // served from the asset protocol (ShellWindow::serve_request)
  AssetOrigin commands;        // served from the command protocol (ShellWindow::serve_request)
  std::string bridge_script;   // injected at document start into every frame
  std::string identifier;      // the application's identifier (data folder, application id)
  const std::optional<Image>* default_icon = nullptr;  // for windows that configure none
  WebEngineInstallMode install_mode;  // where the engine's runtime is looked for (a fixed runtime)
  // The system asks the application to end (a logout, a shutdown, a terminal's interrupt): every
  // window closes as its close button closes it, but nothing can hold it (WindowClosing), and the
  // loop ends with 0 after the last one.
  std::function<void()> close_all_windows;
};

// What the core decided for one window.
struct WindowSetup {
  const WindowRecord& record;
  std::string start_address;  // the page the web view opens
};

// What a window is now, in physical pixels: positions on the virtual screen, sizes of the areas.
struct WindowState {
  Rect inner;  // the content area
  Rect outer;  // with the frame the window manager draws, as far as the platform knows it
  Rect webview;  // the web view, its position relative to the content area
  double scale = 1.0;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool visible = false;
  bool enabled = false;
  bool always_on_top = false;
};

// Where a popup menu opens: at the cursor, or at a position in the window's content area.
struct MenuPosition {
  std::optional<std::int64_t> x;  // physical pixels; both or neither
  std::optional<std::int64_t> y;
};
// A click on an item of a native menu, by the item's resource id; or nothing when a popup closed
// without a click.
using MenuActivated = std::function<void(std::optional<std::uint64_t> item)>;

// A later launch for the running client's profile, and what the running client answers it.
using InstanceRequested = std::function<InstanceReply(const InstanceRequest& request)>;

// One native window holding one web view. Destroying it closes the native window without a
// closed() report, as when the shell ends, and withdraws its open questions. Its closing primitives
// carry out what the window's WindowClosing decides.
class NativeWindow : public WindowPrimitives, public ClosingPrimitives {
 public:
  virtual ~NativeWindow() = default;
  virtual std::string title() const = 0;
  virtual Result<void> set_title(std::string_view title) = 0;  // valid UTF-8
  // Runs script in the web view's main frame (host-to-page events), without waiting for it.
  virtual void evaluate_script(const std::string& script) = 0;
  // Closes the window as its close button does; ShellWindow::closed() follows.
  virtual void close() = 0;

  virtual WindowState state() const = 0;
  virtual void toggle_maximize() = 0;
  // Opens the engine's inspector, or closes it when open.
  virtual void toggle_devtools() = 0;
  // Brings the window to the front as the person's own action would: shown, un-minimised, raised
  // and focused. `startup_id` is the desktop's startup-notification id of the launch that asked
  // (empty when it had none), which lets the window take the focus from another application.
  virtual void present(const std::string& startup_id) = 0;
  // One of the engine's editing commands on the page: Cut, Copy, Paste, SelectAll, Undo, Redo.
  virtual void run_editing_command(std::string_view command) = 0;
  // A menu bar above the web view; nothing removes it. Clicks arrive through `activated`.
  virtual Result<void> set_menu_bar(const MenuModel& menu, MenuActivated activated) = 0;
  // Shows what changed of one item of the bar set last (its text, whether it is enabled or checked,
  // its accelerator, its icon; `item.items` is not looked at) in place, without building the bar
  // anew. An error when the bar holds no item of `item.id`.
  virtual Result<void> update_menu_item(const MenuEntry& item) = 0;
  // Shows `menu` as a popup; `done` runs once, with the clicked item or nothing, when it closes.
  virtual Result<void> popup_menu(const MenuModel& menu, MenuPosition at, MenuActivated done) = 0;
};

class ShellPlatform : public DesktopPrimitives {
 public:
  virtual ~ShellPlatform() = default;

  // Start-up. Safe on any thread: they run before the event loop exists.
  // What becomes of command-line arguments the client does not know (command_line.h).
  virtual UnknownArguments unknown_arguments() const { return UnknownArguments::refused; }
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
  // Makes this process the client of the profile named `name` (instance_name(); `profile` is the
  // profile's folder, empty when there is none), unless another process of the same user is its
  // client already: then hands that one `request`, with this launch's startup id added, and returns
  // its reply, and this launch ends. Otherwise nothing, and `requested` runs from the event loop
  // for each later launch while this process runs. After create_event_loop(). An error when a
  // running client holds the profile but cannot be reached.
  virtual Result<std::optional<InstanceReply>> claim_instance(const std::string& name, const std::string& profile,
                                                              InstanceRequest request, InstanceRequested requested) = 0;
  // A native window and its web view for `window`, which receives its requests and events.
  virtual Result<std::unique_ptr<NativeWindow>> create_window(ShellWindow& window, const WindowSetup& setup) = 0;
  // Runs the loop until quit_event_loop(); returns its code.
  virtual int run_event_loop() = 0;
  virtual void quit_event_loop(int code) = 0;

  // Platform-wide queries, on the main thread once the loop exists.
  virtual std::vector<MonitorState> monitors() const = 0;  // the primary one marked
  virtual std::optional<std::array<std::int64_t, 2>> cursor_position() const = 0;  // physical pixels
  virtual Theme theme() const = 0;  // from the desktop's setting
  // PNG, JPEG, ICO and the other formats the platform reads, to RGBA; `admit` decides on the
  // size the image declares before the pixels are allocated (PluginPlatform::decode_image).
  virtual Result<Image> decode_image(std::span<const std::uint8_t> bytes, const ImageSizeCheck& admit) const = 0;
  // How the running executable was installed: "deb" when the system's package `package_name`
  // holds it, nothing when it runs from a build tree or was copied by hand.
  virtual std::optional<std::string> installed_by(std::string_view package_name) const = 0;
  // A standard folder's absolute path, computed only (nothing is created); nothing when the
  // platform or this user has none.
  virtual std::optional<std::string> user_folder(UserFolder folder) const = 0;
  virtual std::string working_directory() const = 0;
  // How this system writes paths: what the path plugin computes with.
  virtual const PathRules& path_rules() const = 0;
};

// The backend that the build links.
ShellPlatform& native_platform();

}  // namespace virel
