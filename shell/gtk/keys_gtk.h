// A window's keys and context menu as in a browser window: reload, print, find, history, zoom only
// where the record turns zoom hotkeys on (the core's PageRecovery::key_pressed), and a context menu
// without the items that break a one-page client (the core's context_menu). The web view's page
// never sees the keys the window takes; an input method's composition keeps every key.
//
//   WindowKeys::attach(web_view, record, platform);
#pragma once

#include <webkit2/webkit2.h>

#include <map>

#include "core/startup/config_record.h"

namespace virel::gtk {

class GtkPlatform;

class WindowKeys {
 public:
  static void attach(WebKitWebView* web_view, const WindowRecord& record, GtkPlatform& platform);

 private:
  WindowKeys(bool zoom_hotkeys, bool devtools, GtkPlatform& platform)
      : zoom_hotkeys_(zoom_hotkeys), devtools_(devtools), platform_(platform) {}
  static gboolean on_key_press(GtkWidget* web_view, GdkEventKey* event, gpointer self);
  static gboolean on_key_release(GtkWidget* web_view, GdkEventKey* event, gpointer self);
  static gboolean on_focus_out(GtkWidget* web_view, GdkEvent* event, gpointer self);
  static gboolean on_scroll(GtkWidget* web_view, GdkEventScroll* event, gpointer self);
  static gboolean on_context_menu(WebKitWebView* web_view, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, gpointer self);

  bool held(const GdkEventKey& event);

  bool zoom_hotkeys_;
  bool devtools_;
  GtkPlatform& platform_;
  std::map<guint16, guint32> down_;  // the keys held, by hardware code, and the time of their last press
};

}  // namespace virel::gtk
