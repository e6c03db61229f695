/*
 * Turns GTK's drag signals on a web view into the drag events of its ShellWindow. Motion gives
 * "entered" once and "over" after that, received data supplies the file paths, and a drop or a
 * leave ends the drag and clears them. The leave waits in an idle source, which a following drop
 * or motion cancels. The reporter belongs to the web view's data, but stops reporting as soon as
 * the view is destroyed, which can be well before it is freed.
 */
#include "gtk/drops_gtk.h"

#include <string>
#include <vector>

#include "core/window/drag_event.h"
#include "gtk/gobject_ptr.h"

namespace virel::gtk {
namespace {

// One drag over one web view. GTK reports a leave before every drop, so a leave is reported only
// when no drop follows it at once.
class DragReporter {
 public:
  explicit DragReporter(ShellWindow& window) : window_(&window) {}
  ~DragReporter() { cancel_leave(); }
  DragReporter(const DragReporter&) = delete;
  DragReporter& operator=(const DragReporter&) = delete;

  void moved(GtkWidget* widget, int x, int y) {
    cancel_leave();
    at_ = physical(widget, x, y);
    report(inside_ ? DragPhase::over : DragPhase::entered);
    inside_ = true;
  }
  void received(GtkSelectionData* data) {
    paths_.clear();
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
      // A URI that names no local file, such as an http one, gives no path and is left out, as is
      // a file name that cannot be turned into UTF-8.
      GCharPtr path{g_filename_from_uri(*uri, nullptr, nullptr)};
      GCharPtr utf8{path ? g_filename_to_utf8(path.get(), -1, nullptr, nullptr, nullptr) : nullptr};
      if (utf8) paths_.emplace_back(utf8.get());
    }
    g_strfreev(uris);
  }
  void dropped(GtkWidget* widget, int x, int y) {
    cancel_leave();
    at_ = physical(widget, x, y);
    report(DragPhase::dropped);
    end();
  }
  // The window is going: its ShellWindow is no longer told anything.
  void detach() {
    cancel_leave();
    window_ = nullptr;
  }
  void left() {
    // Waiting for idle lets a drop that follows directly call cancel_leave() first. After a drop
    // `inside_` is false, so a further leave reports nothing.
    if (window_ != nullptr && inside_ && leave_source_ == 0) leave_source_ = g_idle_add(&DragReporter::on_left_idle, this);
  }

 private:
  static Position physical(GtkWidget* widget, int x, int y) {
    // GTK counts in logical pixels: at scale 2 the point (10, 20) becomes (20, 40).
    const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    return {static_cast<double>(x) * scale, static_cast<double>(y) * scale};
  }
  static gboolean on_left_idle(gpointer self) {
    auto* reporter = static_cast<DragReporter*>(self);
    // Cleared first, since returning G_SOURCE_REMOVE ends the source and cancel_leave() must not
    // remove it again.
    reporter->leave_source_ = 0;
    reporter->report(DragPhase::left);
    reporter->end();
    return G_SOURCE_REMOVE;
  }
  void cancel_leave() {
    if (leave_source_ != 0) g_source_remove(leave_source_);
    leave_source_ = 0;
  }
  void report(DragPhase phase) {
    if (window_ != nullptr) window_->event(drag_event(phase, paths_, at_));
  }
  void end() {
    inside_ = false;
    paths_.clear();
  }

  ShellWindow* window_;
  bool inside_ = false;
  std::vector<std::string> paths_;
  Position at_;
  guint leave_source_ = 0;
};

// Every handler returns FALSE: the engine's own handling runs after it.
gboolean on_motion(GtkWidget* widget, GdkDragContext*, gint x, gint y, guint, gpointer self) {
  static_cast<DragReporter*>(self)->moved(widget, x, y);
  return FALSE;
}
gboolean on_drop(GtkWidget* widget, GdkDragContext*, gint x, gint y, guint, gpointer self) {
  static_cast<DragReporter*>(self)->dropped(widget, x, y);
  return FALSE;
}
void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) { static_cast<DragReporter*>(self)->left(); }
void on_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint, gpointer self) {
  static_cast<DragReporter*>(self)->received(data);
}

}  // namespace

void connect_drops(WebKitWebView* web_view, ShellWindow& window) {
  if (!window.record().drag_drop_enabled) return;
  auto* reporter = new DragReporter(window);
  g_object_set_data_full(G_OBJECT(web_view), "virel-drops", reporter,
                         [](gpointer data) { delete static_cast<DragReporter*>(data); });
  // "destroy" comes while others may still hold references to the view, so its data, and the
  // reporter with it, can outlive the ShellWindow. The plus sign turns the lambda into the plain
  // function pointer that G_CALLBACK can cast.
  g_signal_connect(web_view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<DragReporter*>(self)->detach();
                   }),
                   reporter);
  g_signal_connect(web_view, "drag-motion", G_CALLBACK(&on_motion), reporter);
  g_signal_connect(web_view, "drag-drop", G_CALLBACK(&on_drop), reporter);
  g_signal_connect(web_view, "drag-leave", G_CALLBACK(&on_leave), reporter);
  g_signal_connect(web_view, "drag-data-received", G_CALLBACK(&on_received), reporter);
}

}  // namespace virel::gtk
