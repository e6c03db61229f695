// DPI awareness and the DPI-dependent metrics of a window frame.
#pragma once

#include <windows.h>

#include "core/window/geometry.h"

namespace virel::win32 {

// Makes the process DPI aware, the newest way the system offers first: per-monitor v2, then
// per-monitor awareness contexts (Windows 10), else the shcore call (8.1), else the legacy call
// (Vista). Each is looked up at run time; results are ignored (an already aware process, or a
// manifest that set awareness, is refused with "access denied", which changes nothing).
void make_process_dpi_aware();

// The DPI of the monitor that holds `window`, or of the primary monitor for none (96 where the
// system cannot say).
UINT dpi_of_window(HWND window);
UINT dpi_of_primary_monitor();

// The frame that `style` / `ex_style` add around a client area at `dpi`: AdjustWindowRectExForDpi
// where the system has it (Windows 10 1607), else AdjustWindowRectEx.
FrameInsets window_frame(DWORD style, DWORD ex_style, UINT dpi);

}  // namespace virel::win32
