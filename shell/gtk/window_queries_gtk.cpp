// What a window is now, read from GTK and GDK and given in physical pixels (GDK speaks application
// pixels and an integer scale factor), and the window commands that only toggle.
#include <algorithm>

#include "gtk/window_gtk.h"

namespace virel::gtk {
namespace {

Rect scaled(int x, int y, int width, int height, int scale) {
  return Rect{std::int64_t{x} * scale, std::int64_t{y} * scale, std::int64_t{width} * scale,
              std::int64_t{height} * scale};
}

}  // namespace

WindowState WebViewWindow::state() const {
  WindowState state;
  if (window_ == nullptr) return state;
  GtkWidget* widget = GTK_WIDGET(window_);
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  state.scale = scale;

  int width = 0;
  int height = 0;
  gtk_window_get_size(window_, &width, &height);
  int x = 0;
  int y = 0;
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  GdkWindowState flags = GdkWindowState(0);
  if (gdk_window != nullptr) {
    gdk_window_get_origin(gdk_window, &x, &y);
    flags = gdk_window_get_state(gdk_window);
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    state.outer = scaled(frame.x, frame.y, frame.width, frame.height, scale);
  } else {
    gtk_window_get_position(window_, &x, &y);
  }
  state.inner = scaled(x, y, width, height, scale);
  if (gdk_window == nullptr) state.outer = state.inner;

  int web_x = 0;
  int web_y = 0;
  GtkAllocation allocation;
  gtk_widget_get_allocation(GTK_WIDGET(web_view_), &allocation);
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(web_view_), widget, 0, 0, &web_x, &web_y)) web_x = web_y = 0;
  state.webview = scaled(web_x, web_y, allocation.width, allocation.height, scale);

  state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
  state.maximized = gtk_window_is_maximized(window_);
  state.focused = gtk_window_is_active(window_);
  state.decorated = gtk_window_get_decorated(window_);
  state.resizable = gtk_window_get_resizable(window_);
  // GTK offers maximizing with resizing, and minimizing for every normal window.
  state.maximizable = state.resizable;
  state.minimizable = gtk_window_get_type_hint(window_) == GDK_WINDOW_TYPE_HINT_NORMAL;
  state.closable = gtk_window_get_deletable(window_);
  state.visible = gtk_widget_get_visible(widget);
  state.enabled = gtk_widget_get_sensitive(widget);
  // GTK keeps no getter for "keep above": the window manager's state tells, else the request.
  state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0 || shell_window_.record().always_on_top;
  return state;
}

void WebViewWindow::toggle_maximize() {
  if (window_ == nullptr) return;
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

void WebViewWindow::toggle_devtools() {
  if (web_view_ == nullptr) return;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(web_view_);
  // The inspector has a web view of its own while it is open.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

void WebViewWindow::run_editing_command(std::string_view command) {
  // WebKit's editing command names are these same words.
  if (web_view_ != nullptr) webkit_web_view_execute_editing_command(web_view_, std::string(command).c_str());
}

}  // namespace virel::gtk
