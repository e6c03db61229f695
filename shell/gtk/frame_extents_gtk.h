// The frame that an X11 window manager will put around a window, known before the window is
// mapped, so that the window can be placed by its frame and not by its content area.
//
// The window manager is asked with _NET_REQUEST_FRAME_EXTENTS and answers by setting
// _NET_FRAME_EXTENTS on the window. The query waits for that answer as it arrives on the X
// connection (at most 300 ms; a manager that offers the request answers at once), never by
// sleeping and looking again. On a bare X server, under a manager that does not offer the request
// or does not answer in time, on Wayland (the compositor places windows itself) and for an
// undecorated window, the frame is empty: the content area is what gets placed.
#pragma once

#include <gtk/gtk.h>

#include "core/window/geometry.h"

namespace virel::gtk {

// Realizes `window` (not mapped) to ask for its frame, in physical pixels. Call it once the
// window's decorations and type are final: the manager sizes the frame from them.
FrameInsets frame_extents(GtkWindow* window);

}  // namespace virel::gtk
