// How a window closes: its close button and the page's window.close() both go through the page,
// which may ask to stay (beforeunload, answered with the window's native question); a page that
// does not answer cannot hold the window open.
//
// One WindowClosing belongs to each web view and goes with it:
//   WindowClosing::attach(window, web_view, platform);
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <cstddef>

#include "core/policy/window_primitives.h"

namespace virel::gtk {

class GtkPlatform;

class WindowClosing {
 public:
  static void attach(GtkWindow* window, WebKitWebView* web_view, GtkPlatform& platform);
  ~WindowClosing();
  WindowClosing(const WindowClosing&) = delete;
  WindowClosing& operator=(const WindowClosing&) = delete;

 private:
  WindowClosing(GtkWindow* window, WebKitWebView* web_view, GtkPlatform& platform)
      : window_(window), web_view_(web_view), platform_(platform) {}
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer web_view);
  static void on_page_closes(WebKitWebView*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  void answered(std::optional<std::size_t> answer);
  void end_question();

  GtkWindow* window_;
  WebKitWebView* web_view_;
  GtkPlatform& platform_;
  bool page_agreed_ = false;
  QuestionId question_ = 0;
  WebKitScriptDialog* asked_ = nullptr;  // the page's prompt that the question answers
};

}  // namespace virel::gtk
