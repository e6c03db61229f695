// Files dropped on a window on Windows. The engine handles a drop itself, so that a page's own drop
// handlers receive the files (upload by drop keeps working). A file that no page takes would make
// the engine open it in place of the page: that navigation, of the window or of any frame, is
// refused, so that the window never leaves the classroom for a local file.
//
// The shell's own drag events (entered, over, dropped, left, with the paths and the position) have
// no source here: the windowed controller shows the host nothing of a drag. The engine's window is a
// child of ours that belongs to the browser process and registers its own drop target; the system
// hands a drag to the target of the window under the cursor, and the controller raises no drag
// event of its own. The README says so; the client does not repeat it at every start.
#pragma once

#include "core/base/result.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

Result<void> keep_pages_from_files(ICoreWebView2Controller* controller, ICoreWebView2* webview);

}  // namespace virel::win32
