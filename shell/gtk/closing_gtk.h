// How a window closes: its close button and the page's window.close() both go through the page,
// which may ask to stay (beforeunload, answered with a native confirmation); a page that does not
// answer cannot hold the window open.
//
// One WindowClosing belongs to each web view and goes with it:
//   WindowClosing::attach(window, web_view);
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace virel::gtk {

class WindowClosing {
 public:
  static void attach(GtkWindow* window, WebKitWebView* web_view);
  ~WindowClosing();
  WindowClosing(const WindowClosing&) = delete;
  WindowClosing& operator=(const WindowClosing&) = delete;

 private:
  WindowClosing(GtkWindow* window, WebKitWebView* web_view) : window_(window), web_view_(web_view) {}
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer web_view);
  static void on_page_closes(WebKitWebView*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static void on_answer(GtkDialog*, gint response, gpointer self);
  void end_question();

  GtkWindow* window_;
  WebKitWebView* web_view_;
  bool page_agreed_ = false;
  GtkWidget* question_ = nullptr;
  WebKitScriptDialog* asked_ = nullptr;  // the page's prompt that the question answers
};

}  // namespace virel::gtk
