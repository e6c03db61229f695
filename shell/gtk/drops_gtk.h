// The shell's file drag-and-drop events of a web view, reported to its ShellWindow (and so to the
// plugins' event channel) when the window record's dragDropEnabled is on. The engine handles the
// drop as well: nothing here takes it from the page.
#pragma once

#include <webkit2/webkit2.h>

#include "core/window/shell.h"

namespace virel::gtk {

void connect_drops(WebKitWebView* web_view, ShellWindow& window);

}  // namespace virel::gtk
