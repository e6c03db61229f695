#include "win32/window_win32.h"

#include <algorithm>

#include "core/window/geometry.h"
#include "win32/dpi_win32.h"
#include "win32/signals_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"VirelWindow";
// Posted to the window itself: destroy_later() from its loop.
constexpr UINT kDestroyLater = WM_APP + 2;

// The window that CreateWindowExW is making on this thread: the system sends WM_GETMINMAXINFO (and
// may send others) before WM_NCCREATE, which ties the handle to its object.
thread_local Win32Window* window_being_created = nullptr;

Result<void> register_window_class(WNDPROC procedure) {
  static const ATOM atom = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    return RegisterClassExW(&window_class);
  }();
  if (atom == 0) return Error{"cannot register the window class: " + describe_error(GetLastError())};
  return {};
}

// The primary monitor as the core's geometry sees it.
Monitor primary_monitor(UINT dpi) {
  const HMONITOR handle = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  const auto rect = [](const RECT& r) { return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; };
  Monitor monitor;
  monitor.scale = dpi / 96.0;
  if (GetMonitorInfoW(handle, &info)) {
    monitor.bounds = rect(info.rcMonitor);
    monitor.work_area = rect(info.rcWork);
  } else {
    monitor.bounds = Rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return monitor;
}

// The outer size of a window whose client area is `width` x `height` logical pixels at `dpi`.
POINT outer_size(double width, double height, HWND window) {
  const UINT dpi = dpi_of_window(window);
  const FrameInsets frame = window_frame(kWindowStyle, kWindowExStyle, dpi);
  return POINT{static_cast<LONG>(to_physical(width, dpi / 96.0) + frame.left + frame.right),
               static_cast<LONG>(to_physical(height, dpi / 96.0) + frame.top + frame.bottom)};
}

}  // namespace

Win32Window::Win32Window(const WindowRecord& record, ShellWindow* shell_window)
    : min_width_(record.min_width),
      min_height_(record.min_height),
      max_width_(record.max_width),
      max_height_(record.max_height),
      shell_window_(shell_window) {}

Result<std::unique_ptr<Win32Window>> Win32Window::create(const WindowRecord& record, ShellWindow* shell_window,
                                                         HICON icon) {
  if (auto registered = register_window_class(&Win32Window::procedure); !registered) return registered.error();
  auto title = to_utf16(record.title);
  if (!title) return Error{"the title of window " + record.label + " is not valid UTF-8"};

  const UINT dpi = dpi_of_primary_monitor();
  const FrameInsets frame = window_frame(kWindowStyle, kWindowExStyle, dpi);
  const WindowGeometry geometry = place_window(record, primary_monitor(dpi), frame);
  const int x = geometry.left ? static_cast<int>(*geometry.left) : CW_USEDEFAULT;
  const int y = geometry.top ? static_cast<int>(*geometry.top) : CW_USEDEFAULT;
  const auto width = static_cast<int>(geometry.content.width + frame.left + frame.right);
  const auto height = static_cast<int>(geometry.content.height + frame.top + frame.bottom);

  std::unique_ptr<Win32Window> window(new Win32Window(record, shell_window));
  window->placed_size_ = POINT{width, height};
  // WM_NCCREATE ties the handle to the object; the messages before it find it here (see procedure()).
  window_being_created = window.get();
  const HWND handle = CreateWindowExW(kWindowExStyle, kWindowClass, title->c_str(), kWindowStyle, x, y, width, height,
                                      nullptr, nullptr, GetModuleHandleW(nullptr), window.get());
  window_being_created = nullptr;
  if (handle == nullptr) return Error{"cannot create window " + record.label + ": " + describe_error(GetLastError())};
  if (icon != nullptr) {
    SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  }
  return window;
}

Win32Window::~Win32Window() {
  if (window_ == nullptr) return;
  dropping_ = true;
  DestroyWindow(window_);
}

std::string Win32Window::title() const {
  const int length = GetWindowTextLengthW(window_);
  std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
  const int copied = GetWindowTextW(window_, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return to_utf8(text);
}

Result<void> Win32Window::set_title(std::string_view title) {
  auto wide = to_utf16(title);
  if (!wide) return wide.error();
  if (!SetWindowTextW(window_, wide->c_str())) return Error{"cannot set the title: " + describe_error(GetLastError())};
  return {};
}

void Win32Window::close() { PostMessageW(window_, WM_CLOSE, 0, 0); }

void Win32Window::destroy_later() {
  if (window_ != nullptr) PostMessageW(window_, kDestroyLater, 0, 0);
}

void Win32Window::present() {
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window_);
}

void Win32Window::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

LRESULT CALLBACK Win32Window::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr && window_being_created != nullptr && window_being_created->window_ == nullptr) {
    self = window_being_created;
    self->window_ = window;
  }
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  if (observer_) observer_(message, wparam, lparam);
  switch (message) {
    case WM_GETMINMAXINFO: {
      // Recomputed at the window's current DPI, so that the limits stay right on every monitor.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      if (min_width_ || min_height_) {
        const POINT size = outer_size(min_width_.value_or(0), min_height_.value_or(0), window_);
        if (min_width_) limits->ptMinTrackSize.x = size.x;
        if (min_height_) limits->ptMinTrackSize.y = size.y;
      }
      // Without a maximum of its own the window may be as large as it was placed: the system's
      // default (the screen and the frame) would shrink a window that overhangs the work area, as
      // 1280 x 820 at 150 % does on a 1920 x 1080 screen, and move it off centre.
      const POINT size = outer_size(max_width_.value_or(0), max_height_.value_or(0), window_);
      limits->ptMaxTrackSize.x = max_width_ ? size.x : std::max(limits->ptMaxTrackSize.x, placed_size_.x);
      limits->ptMaxTrackSize.y = max_height_ ? size.y : std::max(limits->ptMaxTrackSize.y, placed_size_.y);
      return 0;
    }
    case WM_DPICHANGED: {
      // The system's suggestion keeps the client area's logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      if (!closing_) return DefWindowProcW(window_, message, wparam, lparam);
      // A copy: the handler may destroy the window, and this object with it.
      if (const std::function<void()> closing = closing_) closing();
      return 0;
    case kDestroyLater:
      DestroyWindow(window_);  // may delete this object
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;  // nothing of the client keeps the session
    case WM_ENDSESSION:
      if (wparam != FALSE) end_session();
      return 0;
    case WM_NCDESTROY: {
      const HWND gone = window_;
      window_ = nullptr;
      SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
      if (!dropping_ && shell_window_ != nullptr) shell_window_->closed();  // may delete this object
      return DefWindowProcW(gone, message, wparam, lparam);
    }
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

IconHandle icon_from_image(const Image& image) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // top-down, as the image's rows
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  BitmapHandle colour{CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0)};
  ReleaseDC(nullptr, screen);
  if (!colour || bits == nullptr) return IconHandle{};
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {  // RGBA -> BGRA
    out[i] = image.rgba[i + 2];
    out[i + 1] = image.rgba[i + 1];
    out[i + 2] = image.rgba[i];
    out[i + 3] = image.rgba[i + 3];
  }
  // With a 32-bit colour bitmap the alpha decides; the mask only has to exist.
  BitmapHandle mask{CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr)};
  if (!mask) return IconHandle{};
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.get();
  info.hbmMask = mask.get();
  return IconHandle{CreateIconIndirect(&info)};  // copies both bitmaps
}

}  // namespace virel::win32
