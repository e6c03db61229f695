// How a window closes on WebKitGTK, translated into the core's WindowClosing
// (ShellWindow::closing()): the close button, the page's window.close() and its beforeunload (the
// window's native question), and the page's own alert, confirm and prompt, which the engine draws
// inside the web view and which close as dismissed when the window goes.
//
// GTK drops a window's close button (its delete event) while another window holds a grab: a modal
// dialog over it, a popup menu. watch_close_buttons() sees those deletes first, lets everything
// over the window give way, and hands the delete on.
//
// One WindowClosing belongs to each web view and goes with it:
//   WindowClosing::attach(window, web_view, platform);
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace virel::gtk {

class GtkPlatform;

class WindowClosing {
 public:
  static void attach(GtkWindow* window, WebKitWebView* web_view, GtkPlatform& platform);
  ~WindowClosing();
  WindowClosing(const WindowClosing&) = delete;
  WindowClosing& operator=(const WindowClosing&) = delete;

  // The page's alert, confirm or prompt that is open closes as dismissed.
  static void dismiss_page_dialog(WebKitWebView* web_view);

 private:
  WindowClosing(GtkWindow* window, WebKitWebView* web_view, GtkPlatform& platform)
      : window_(window), web_view_(web_view), platform_(platform) {}
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer web_view);
  static void on_page_closes(WebKitWebView*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static void on_child_removed(GtkContainer*, GtkWidget*, gpointer self);
  void drop_page_dialog();

  GtkWindow* window_;
  WebKitWebView* web_view_;
  GtkPlatform& platform_;
  WebKitScriptDialog* page_dialog_ = nullptr;  // the page's alert, confirm or prompt, while open
};

// Routes the display's events through the toolkit as before, except that a close button pressed
// while a grab holds is not dropped. Once, after the toolkit has started.
void watch_close_buttons(GtkPlatform& platform);

}  // namespace virel::gtk
