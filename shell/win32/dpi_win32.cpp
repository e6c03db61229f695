/*
 * Looks up the DPI functions of user32 and shcore at run time and steps down to older calls where
 * they are missing. Setting awareness stops at the first function found, while reading a DPI also
 * moves on when a call fails or yields zero. No result is cached, so each call repeats its
 * lookups.
 */
#include "win32/dpi_win32.h"

#include "win32/handle_win32.h"

namespace virel::win32 {
namespace {

// Takes no reference on the module, so the result must not go into a LibraryHandle, which would
// free it.
HMODULE user32() { return GetModuleHandleW(L"user32.dll"); }

// shcore's PROCESS_DPI_AWARENESS and MONITOR_DPI_TYPE values, declared here so that the
// executable does not import shcore.dll, which older systems lack.
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kMonitorEffectiveDpi = 0;

}  // namespace

void make_process_dpi_aware() {
  using SetContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  if (const auto set_context = system_function<SetContextFn>(user32(), "SetProcessDpiAwarenessContext")) {
    if (!set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    // Finding the function ends the search, even if both contexts were refused; the older calls
    // are only for systems without it.
    return;
  }
  LibraryHandle shcore{LoadLibraryW(L"shcore.dll")};
  using SetAwarenessFn = HRESULT(WINAPI*)(int);
  if (const auto set_awareness = system_function<SetAwarenessFn>(shcore.get(), "SetProcessDpiAwareness")) {
    set_awareness(kProcessPerMonitorDpiAware);
    return;
  }
  using SetAwareFn = BOOL(WINAPI*)();
  if (const auto set_aware = system_function<SetAwareFn>(user32(), "SetProcessDPIAware")) set_aware();
}

UINT dpi_of_window(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  if (window != nullptr) {
    if (const auto get_dpi = system_function<GetDpiForWindowFn>(user32(), "GetDpiForWindow")) {
      if (const UINT dpi = get_dpi(window); dpi != 0) return dpi;
    }
  }
  // The primary monitor stands in for a window that lies on no monitor, so the handle is usable
  // either way.
  const HMONITOR monitor = window != nullptr ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)
                                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  LibraryHandle shcore{LoadLibraryW(L"shcore.dll")};
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  if (const auto get_dpi = system_function<GetDpiForMonitorFn>(shcore.get(), "GetDpiForMonitor")) {
    UINT x = 0, y = 0;
    if (SUCCEEDED(get_dpi(monitor, kMonitorEffectiveDpi, &x, &y)) && x != 0) return x;
  }
  // The system DPI, which is the primary monitor's before per-monitor awareness existed.
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT dpi_of_primary_monitor() { return dpi_of_window(nullptr); }

FrameInsets window_frame(DWORD style, DWORD ex_style, UINT dpi) {
  // Starting from an empty client area at the origin, the adjusted edges are the frame itself: -8,
  // -31, 8, 8 becomes insets 8, 31, 8, 8. The FALSE below means no menu bar is counted.
  RECT rect{0, 0, 0, 0};
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  const auto adjust_for_dpi = system_function<AdjustForDpiFn>(user32(), "AdjustWindowRectExForDpi");
  if (adjust_for_dpi == nullptr || !adjust_for_dpi(&rect, style, FALSE, ex_style, dpi)) {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return FrameInsets{-rect.left, -rect.top, rect.right, rect.bottom};
}

}  // namespace virel::win32
