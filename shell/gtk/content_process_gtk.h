// A window's recovery from its page's content process: when the process ends, the page is reloaded
// once, and a loop of ends stops at the failure page (the core's rule); when it stops answering,
// a native dialog asks the person whether to wait or to reload.
//
// One ContentWatch belongs to each web view and goes with it:
//   ContentWatch::attach(web_view);
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/policy/content_recovery.h"

namespace virel::gtk {

class ContentWatch {
 public:
  static void attach(WebKitWebView* web_view);
  ~ContentWatch();
  ContentWatch(const ContentWatch&) = delete;
  ContentWatch& operator=(const ContentWatch&) = delete;

 private:
  explicit ContentWatch(WebKitWebView* web_view);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_responsive_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean on_ask_timer(gpointer self);
  static void on_answer(GtkDialog* dialog, gint response, gpointer self);
  void ask_after(std::chrono::seconds delay);
  void stop_asking();

  WebKitWebView* web_view_;  // not owned: this object is the web view's
  ContentEnds ends_;
  GtkWidget* dialog_ = nullptr;
  guint ask_timer_ = 0;
};

}  // namespace virel::gtk
