// The window's GTK signals as the core's window events: size and position (physical pixels),
// focus, scale factor, the desktop theme, and the close button.
#include <algorithm>
#include <climits>

#include "gtk/window_gtk.h"

namespace virel::gtk {
namespace {

// One per window, handed to every handler here as its data. It keeps the last size and position
// reported, in application pixels, so that on_configure can tell what changed.
struct Watch {
  ShellWindow& window;
  // No real size is -1, but a position can be, on a monitor left of or above the origin, so x and
  // y start at INT32_MIN. The first configure event therefore reports both.
  int width = -1, height = -1, x = INT32_MIN, y = INT32_MIN;
  gulong theme_handler = 0;
};

void report(Watch& watch, WindowEvent::Kind kind, Json payload) { watch.window.event({kind, std::move(payload)}); }

// Compares in application pixels and sends physical ones: at scale 2, a change to 800 by 600 goes
// out as 1600 by 1200. A move alone sends no resized event, and a new scale with the same numbers
// sends nothing here; on_scale reports that.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  const std::int64_t scale = std::max(1, gtk_widget_get_scale_factor(widget));
  if (event->width != watch.width || event->height != watch.height) {
    watch.width = event->width;
    watch.height = event->height;
    report(watch, WindowEvent::Kind::resized,
           Json::Object{{"width", Json(event->width * scale)}, {"height", Json(event->height * scale)},
                        {"scaleFactor", Json(scale)}});
  }
  if (event->x != watch.x || event->y != watch.y) {
    watch.x = event->x;
    watch.y = event->y;
    report(watch, WindowEvent::Kind::moved,
           Json::Object{{"x", Json(event->x * scale)}, {"y", Json(event->y * scale)}, {"scaleFactor", Json(scale)}});
  }
  // FALSE lets GTK's own handling of the event go on.
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  report(*static_cast<Watch*>(data), WindowEvent::Kind::focused, Json(true));
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  report(*static_cast<Watch*>(data), WindowEvent::Kind::blurred, Json(false));
  return FALSE;
}

void on_scale(GObject* widget, GParamSpec*, gpointer data) {
  report(*static_cast<Watch*>(data), WindowEvent::Kind::scale_changed,
         Json(gtk_widget_get_scale_factor(GTK_WIDGET(widget))));
}

void on_theme(GObject* settings, GParamSpec*, gpointer data) {
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  report(*static_cast<Watch*>(data), WindowEvent::Kind::theme_changed, Json(dark ? "dark" : "light"));
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  report(*static_cast<Watch*>(data), WindowEvent::Kind::close_requested, Json());
  return FALSE;  // the window closes
}

// Nothing is reported once the window is being destroyed: the ShellWindow may be gone already.
void on_destroy(GtkWidget* widget, gpointer data) { g_signal_handlers_disconnect_by_data(widget, data); }

// Runs when the delete-event closure is finalized, which on_destroy brings about by disconnecting
// it. The settings object outlives the window, so its handler must go before the watch is freed,
// or the next theme change would use freed memory.
void forget(gpointer data, GClosure*) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->theme_handler != 0) g_signal_handler_disconnect(gtk_settings_get_default(), watch->theme_handler);
  delete watch;
}

}  // namespace

void connect_window_events(GtkWindow* native, ShellWindow& window) {
  auto* watch = new Watch{window};
  // The watch goes with the window: the last handler's closure frees it.
  g_signal_connect(native, "configure-event", G_CALLBACK(&on_configure), watch);
  g_signal_connect(native, "focus-in-event", G_CALLBACK(&on_focus_in), watch);
  g_signal_connect(native, "focus-out-event", G_CALLBACK(&on_focus_out), watch);
  g_signal_connect(native, "notify::scale-factor", G_CALLBACK(&on_scale), watch);
  // Connected to the settings, not the window: on_destroy's disconnect by data does not reach it,
  // hence the id kept for forget.
  watch->theme_handler = g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
                                          G_CALLBACK(&on_theme), watch);
  g_signal_connect(native, "destroy", G_CALLBACK(&on_destroy), watch);
  g_signal_connect_data(native, "delete-event", G_CALLBACK(&on_delete), watch, &forget, GConnectFlags(0));
}

}  // namespace virel::gtk
