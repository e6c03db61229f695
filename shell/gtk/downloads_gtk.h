// A web view's downloads, written where the core's download policy says: into the desktop's
// download folder under a safe, unique name, as a partial file renamed only when complete, after the
// person's answer when no input of theirs started it. A bar at the bottom of the window shows the
// question, the progress and the end.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace virel::gtk {

// Puts the web view into an overlay in `window` (for the bar) and connects its downloads.
void connect_downloads(WebKitWebView* web_view, GtkWindow* window);

}  // namespace virel::gtk
