// Find in the page: a small bar over the top of the web view with a search field. Typing searches
// (case-insensitive, wrapping round), Enter and Shift+Enter go to the next and previous match,
// Escape closes the bar and clears the highlights.
#pragma once

#include <webkit2/webkit2.h>

namespace virel::gtk {

// Opens the web view's find bar (made on first use) and gives its field the focus.
void show_find_bar(WebKitWebView* web_view);

}  // namespace virel::gtk
