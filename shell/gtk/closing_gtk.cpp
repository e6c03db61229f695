#include "gtk/closing_gtk.h"

#include "core/policy/window_closing.h"
#include "core/window/shell.h"
#include "gtk/platform_gtk.h"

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
}

WindowClosing::~WindowClosing() { end_question(); }

// The close button (and ShellWindow's close()): the page has its say first, unless it cannot
// answer: then the window closes at once.
gboolean WindowClosing::on_delete(GtkWidget*, GdkEvent*, gpointer web_view) {
  WindowClosing* self = closing_of(web_view);
  if (self == nullptr || self->page_agreed_) return FALSE;
  if (!webkit_web_view_get_is_web_process_responsive(self->web_view_)) return FALSE;
  if (self->question_ != 0) return TRUE;  // the page's question is open already
  webkit_web_view_try_close(self->web_view_);    // "close" follows if the page lets the window go
  return TRUE;
}

// The page lets the window go, or closes it itself with window.close(): as the close button does.
void WindowClosing::on_page_closes(WebKitWebView*, gpointer data) {
  auto* self = static_cast<WindowClosing*>(data);
  self->page_agreed_ = true;
  gtk_window_close(self->window_);
}

gboolean WindowClosing::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<WindowClosing*>(data);
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  ShellWindow* window = self->platform_.window_for(self->web_view_);
  if (self->question_ != 0 || window == nullptr) return FALSE;
  const LeavePageQuestion words = leave_page_question(window->shell().language());
  self->asked_ = webkit_script_dialog_ref(dialog);
  // Staying loses nothing: it is the first answer, the default.
  self->question_ = window->ask({.title = words.title, .message = words.message, .answers = {words.stay, words.leave}},
                                [self](std::optional<std::size_t> answer) { self->answered(answer); });
  return TRUE;
}

void WindowClosing::answered(std::optional<std::size_t> answer) {
  question_ = 0;
  if (asked_ != nullptr) webkit_script_dialog_confirm_set_confirmed(asked_, answer == 1);
  end_question();
}

void WindowClosing::end_question() {
  if (asked_ != nullptr) {
    webkit_script_dialog_close(asked_);  // unanswered, a closed prompt keeps the page
    webkit_script_dialog_unref(asked_);
    asked_ = nullptr;
  }
  if (question_ == 0) return;
  if (ShellWindow* window = platform_.window_for(web_view_)) window->withdraw(question_);
  question_ = 0;
}

}  // namespace virel::gtk
