// A window's keys and context menu as in a browser window: reload, print, find, history, zoom only
// where the record turns zoom hotkeys on (the core's window_keys), and a context menu without the
// items that break a one-page client (the core's context_menu). The web view's page never sees
// the keys the window takes.
//
//   WindowKeys::attach(web_view, record);
#pragma once

#include <webkit2/webkit2.h>

#include "core/startup/config_record.h"

namespace virel::gtk {

class WindowKeys {
 public:
  static void attach(WebKitWebView* web_view, const WindowRecord& record);

 private:
  WindowKeys(bool zoom_hotkeys, bool devtools) : zoom_hotkeys_(zoom_hotkeys), devtools_(devtools) {}
  static gboolean on_key_press(GtkWidget* web_view, GdkEventKey* event, gpointer self);
  static gboolean on_scroll(GtkWidget* web_view, GdkEventScroll* event, gpointer self);
  static gboolean on_context_menu(WebKitWebView* web_view, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer self);

  bool zoom_hotkeys_;
  bool devtools_;
};

}  // namespace virel::gtk
