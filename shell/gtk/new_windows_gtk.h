// A web view's new-window requests and top-level navigations, decided by the core's new-window
// policy: same-origin popups become secondary windows of the client (related to their opener, so
// that window.opener and window.close() work), other web pages open in the default browser, other
// schemes with the desktop's handler, and the rest nowhere. A popup keeps to the addresses it could
// have been opened on: its page going anywhere else goes to the browser or handler instead.
#pragma once

#include <webkit2/webkit2.h>

#include "core/window/shell.h"

namespace virel::gtk {

class GtkPlatform;

void connect_navigation(WebKitWebView* web_view, GtkPlatform& platform, ShellWindow& window);

// While a page's new-window request makes a window, the view of that page: the new web view is
// created related to it, and the engine, not the shell, loads its first page. Null otherwise.
WebKitWebView* pending_opener();

}  // namespace virel::gtk
