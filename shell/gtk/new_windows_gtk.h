// A web view's new windows and navigations, read into the core's window navigation
// (core/policy/window_navigation.h), which decides: the engine's navigation questions and main-frame
// responses, its requests for new windows (a popup is a web view related to its opener's, so that
// window.opener and window.close() work, and the engine loads its first page), a popup's request to
// show, the page's title and each document it commits.
//
// The engine's user-gesture flag belongs to whatever input the web process is handling, not to the
// frame that got it: a click in the page also runs the blur handler of a frame of another origin,
// flagged. So a script of the client's own, in a script world of its own that no page reaches,
// reports from every frame the person's presses and keys with the frame's origin; the engine gives
// no page a way to post into that world. The same world says which origin an about:blank document
// has (its creator's), which its address does not.
#pragma once

#include <webkit2/webkit2.h>

#include "core/window/shell.h"

namespace virel::gtk {

class GtkPlatform;

// Adds the frames' reports to `content`, the user content of `web_view` alone.
void report_frames(WebKitUserContentManager* content, GtkPlatform& platform, WebKitWebView* web_view);

// Reads the navigations and new-window requests of `web_view` for the window the platform knows it by.
void connect_new_windows(WebKitWebView* web_view, GtkPlatform& platform);

// While a page's new-window request makes a window, the view of that page: the new web view is
// created related to it (taking its web context), and the engine, not the shell, loads its first
// page. Null otherwise.
WebKitWebView* pending_opener();

}  // namespace virel::gtk
