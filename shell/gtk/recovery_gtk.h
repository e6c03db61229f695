// A window's page recovery on WebKitGTK, translated into the core's PageRecovery
// (ShellWindow::recovery()): the web view's main-frame loads, their policy decisions and failures,
// its content process and whether it answers, the desktop's network, and the modal dialogs over the
// window that the not-responding question must not cover (a page's script dialogs, the print
// dialog, a file chooser). And the primitives the recovery acts through that need this web view's
// engine: the client's own page, the end of the content process, the print dialog.
//
//   connect_recovery(web_view, platform);   // once, when the web view is made
//   show_our_page(web_view, html);          // WebViewWindow::show_page()
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace virel::gtk {

class GtkPlatform;

void connect_recovery(WebKitWebView* web_view, GtkPlatform& platform);

// Shows `html` in place of the page under an address of no scheme the engine fetches, so that its
// origin is opaque and the access rules refuse every command it could send.
void show_our_page(WebKitWebView* web_view, const std::string& html);
void end_content_process(WebKitWebView* web_view);

// The window's print key (Ctrl+P): the print dialog over the web view's window, unless one is open.
// A page's window.print() opens it only as the core's WindowPrint lets it.
void print_from_key(WebKitWebView* web_view);

// The print dialog and the file chooser over the web view's window close, cancelled.
void cancel_dialogs(WebKitWebView* web_view);

}  // namespace virel::gtk
