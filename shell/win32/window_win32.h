// One top-level window of the Windows backend: an overlapped window placed by the core's geometry,
// kept at its minimum client size on every monitor, with the default window icon.
//
// The engine adapter pairs it with a web view into the shell's NativeWindow; the window stays hidden
// until then, so that a failing web view never leaves a blank window behind.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/startup/config_record.h"
#include "core/window/shell.h"
#include "core/window/shell_platform.h"
#include "win32/handle_win32.h"

namespace virel::win32 {

class Win32Window final {
 public:
  // The window for `record`, hidden. `shell_window` (may be null in tests) hears when it is gone;
  // `icon` (may be null) is set as its big and small icon and must outlive the window.
  static Result<std::unique_ptr<Win32Window>> create(const WindowRecord& record, ShellWindow* shell_window,
                                                     HICON icon);
  ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  std::string title() const;
  Result<void> set_title(std::string_view title);  // valid UTF-8
  void close();  // as the close button does; `shell_window` hears closed()

  HWND handle() const { return window_; }
  void show();
  // Shown, un-minimised and in the foreground, where the system lets it (see instance_win32.h).
  void present();
  // Hears every message of the window before it is handled (the engine adapter follows the size).
  void set_message_observer(std::function<void(UINT, WPARAM, LPARAM)> observer) { observer_ = std::move(observer); }
  // Decides what WM_CLOSE (the close button, Alt+F4, close()) does; without it, the window goes.
  void set_close_handler(std::function<void()> closing) { closing_ = std::move(closing); }
  // Destroys the window from its own loop's next message, once the modal loops now ending have.
  void destroy_later();

 private:
  Win32Window(const WindowRecord& record, ShellWindow* shell_window);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  std::optional<double> min_width_;  // logical pixels
  std::optional<double> min_height_;
  std::optional<double> max_width_;
  std::optional<double> max_height_;
  POINT placed_size_{};  // the outer size the window was created at
  ShellWindow* shell_window_;
  HWND window_ = nullptr;
  bool dropping_ = false;  // destroyed by its owner: no closed() report
  std::function<void(UINT, WPARAM, LPARAM)> observer_;
  std::function<void()> closing_;
};

// The default window icon as a Windows icon (32-bit colour with its alpha, and a matching mask).
IconHandle icon_from_image(const Image& image);

inline constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
inline constexpr DWORD kWindowExStyle = 0;

}  // namespace virel::win32
