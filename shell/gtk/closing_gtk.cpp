#include "gtk/closing_gtk.h"

#include <memory>

#include "core/window/shell.h"
#include "gtk/platform_gtk.h"
#include "gtk/window_gtk.h"

namespace virel::gtk {
namespace {

constexpr char kDataKey[] = "virel-window-closing";

WindowClosing* closing_of(gpointer web_view) {
  return static_cast<WindowClosing*>(g_object_get_data(G_OBJECT(web_view), kDataKey));
}

}  // namespace

void WindowClosing::attach(GtkWindow* window, WebKitWebView* web_view, GtkPlatform& platform) {
  auto* self = new WindowClosing(window, web_view, platform);
  g_object_set_data_full(G_OBJECT(web_view), kDataKey, self, [](gpointer p) { delete static_cast<WindowClosing*>(p); });
  // Disconnected by GLib when the web view goes, which may be before or after the window.
  g_signal_connect_object(window, "delete-event", G_CALLBACK(&WindowClosing::on_delete), web_view, G_CONNECT_DEFAULT);
  g_signal_connect(web_view, "close", G_CALLBACK(&WindowClosing::on_page_closes), self);
  g_signal_connect(web_view, "script-dialog", G_CALLBACK(&WindowClosing::on_script_dialog), self);
  g_signal_connect(web_view, "remove", G_CALLBACK(&WindowClosing::on_child_removed), self);
}

WindowClosing::~WindowClosing() { drop_page_dialog(); }

// The close button: the core decides; the window goes through close_now() if at all.
gboolean WindowClosing::on_delete(GtkWidget*, GdkEvent*, gpointer web_view) {
  WindowClosing* self = closing_of(web_view);
  ShellWindow* window = self != nullptr ? self->platform_.window_for(self->web_view_) : nullptr;
  if (window == nullptr) return FALSE;
  window->closing().close_requested();
  return TRUE;
}

// The page lets the window go, or closes it itself with window.close().
void WindowClosing::on_page_closes(WebKitWebView*, gpointer data) {
  auto* self = static_cast<WindowClosing*>(data);
  if (ShellWindow* window = self->platform_.window_for(self->web_view_)) window->closing().page_let_go();
}

gboolean WindowClosing::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<WindowClosing*>(data);
  ShellWindow* window = self->platform_.window_for(self->web_view_);
  if (window == nullptr) return FALSE;
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // The engine draws it inside the web view, as a child that it removes when the dialog closes.
    self->drop_page_dialog();
    self->page_dialog_ = webkit_script_dialog_ref(dialog);
    return FALSE;
  }
  // Answered within this handler (the system ends the client), the engine takes the answer as this
  // handler returns; answered later, the dialog is closed with it.
  struct Asked {
    WebKitScriptDialog* dialog;
    bool in_handler = true;
    bool answered = false;
  };
  auto asked = std::make_shared<Asked>(Asked{webkit_script_dialog_ref(dialog)});
  const bool ours = window->closing().page_asks_to_stay([asked](bool leave) {
    webkit_script_dialog_confirm_set_confirmed(asked->dialog, leave);
    asked->answered = true;
    if (asked->in_handler) return;
    webkit_script_dialog_close(asked->dialog);
    webkit_script_dialog_unref(asked->dialog);
  });
  asked->in_handler = false;
  if (!ours || asked->answered) webkit_script_dialog_unref(asked->dialog);
  return ours;
}

void WindowClosing::on_child_removed(GtkContainer*, GtkWidget*, gpointer data) {
  static_cast<WindowClosing*>(data)->drop_page_dialog();
}

void WindowClosing::drop_page_dialog() {
  if (page_dialog_ == nullptr) return;
  webkit_script_dialog_unref(page_dialog_);
  page_dialog_ = nullptr;
}

void WindowClosing::dismiss_page_dialog(WebKitWebView* web_view) {
  WindowClosing* self = closing_of(web_view);
  if (self == nullptr || self->page_dialog_ == nullptr) return;
  WebKitScriptDialog* dialog = self->page_dialog_;
  self->page_dialog_ = nullptr;
  // Unanswered: alert goes, confirm is false, prompt is null, as when dismissed with Escape.
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
}

namespace {

// The window of ours that `event` closes, while a grab of another window would drop it.
WebViewWindow* held_window(GtkPlatform& platform, GdkEvent* event) {
  if (event->type != GDK_DELETE) return nullptr;
  GtkWidget* grab = gtk_grab_get_current();
  GtkWidget* widget = gtk_get_event_widget(event);
  if (grab == nullptr || widget == nullptr || !GTK_IS_WINDOW(widget) || gtk_widget_get_toplevel(grab) == widget) {
    return nullptr;
  }
  return platform.native_window_of(GTK_WINDOW(widget));
}

void on_display_event(GdkEvent* event, gpointer data) {
  auto& platform = *static_cast<GtkPlatform*>(data);
  if (WebViewWindow* window = held_window(platform, event)) {
    // The page's question on leaving is the person's to answer: that grab holds, as GTK would have it.
    if (window->shell_window().closing().asking()) return;
    window->give_way();
    // A dialog that runs a loop of its own lets go only once that loop has ended: the close
    // button is pressed again for the window then.
    if (gtk_grab_get_current() != nullptr) return gtk_window_close(window->native());
  }
  gtk_main_do_event(event);
}

}  // namespace

void watch_close_buttons(GtkPlatform& platform) { gdk_event_handler_set(&on_display_event, &platform, nullptr); }

}  // namespace virel::gtk
