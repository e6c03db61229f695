#include "gtk/content_process_gtk.h"

#include "gtk/load_failures_gtk.h"

namespace virel::gtk {
namespace {

constexpr char kDataKey[] = "virel-content-watch";
enum Answer { kWait = 1, kReload = 2 };

}  // namespace

void ContentWatch::attach(WebKitWebView* web_view) {
  auto* self = new ContentWatch(web_view);
  g_object_set_data_full(G_OBJECT(web_view), kDataKey, self, [](gpointer p) { delete static_cast<ContentWatch*>(p); });
}

ContentWatch::ContentWatch(WebKitWebView* web_view) : web_view_(web_view) {
  g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(&ContentWatch::on_terminated), this);
  g_signal_connect(web_view, "notify::is-web-process-responsive", G_CALLBACK(&ContentWatch::on_responsive_changed),
                   this);
}

// Reached when the web view is finalized.
ContentWatch::~ContentWatch() { stop_asking(); }

void ContentWatch::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<ContentWatch*>(data);
  self->stop_asking();
  // Ended on this client's request: the one who asked reloads.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  if (after_content_end(self->ends_, now) == ContentEndAction::reload) return self->reload();
  if (LoadFailures* failures = LoadFailures::of(self->web_view_)) {
    failures->show(LoadFailure{FailureKind::content_crashed}, failures->page_address());
  }
}

// Reloads the page, or retries the failed one when the failure page is what the window shows.
void ContentWatch::reload() {
  LoadFailures* failures = LoadFailures::of(web_view_);
  if (failures != nullptr && failures->showing()) return failures->retry();
  webkit_web_view_reload(web_view_);
}

void ContentWatch::on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<ContentWatch*>(data);
  if (webkit_web_view_get_is_web_process_responsive(self->web_view_)) return self->stop_asking();
  if (self->ask_timer_ == 0 && self->dialog_ == nullptr) self->ask_after(kUnresponsiveGrace);
}

void ContentWatch::ask_after(std::chrono::seconds delay) {
  ask_timer_ = g_timeout_add_seconds(static_cast<guint>(delay.count()), &ContentWatch::on_ask_timer, this);
}

gboolean ContentWatch::on_ask_timer(gpointer data) {
  auto* self = static_cast<ContentWatch*>(data);
  self->ask_timer_ = 0;
  if (webkit_web_view_get_is_web_process_responsive(self->web_view_) || self->dialog_ != nullptr) {
    return G_SOURCE_REMOVE;
  }
  const UnresponsiveQuestion question = unresponsive_question(desktop_language());
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(self->web_view_));
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  self->dialog_ = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                         question.title.c_str());
  GtkDialog* dialog = GTK_DIALOG(self->dialog_);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.message.c_str());
  gtk_dialog_add_button(dialog, question.wait.c_str(), kWait);
  gtk_dialog_add_button(dialog, question.reload.c_str(), kReload);
  // Waiting loses nothing: it is what Enter and Escape do.
  gtk_dialog_set_default_response(dialog, kWait);
  g_signal_connect(dialog, "response", G_CALLBACK(&ContentWatch::on_answer), self);
  gtk_widget_show(self->dialog_);
  return G_SOURCE_REMOVE;
}

void ContentWatch::on_answer(GtkDialog*, gint response, gpointer data) {
  auto* self = static_cast<ContentWatch*>(data);
  self->stop_asking();
  if (response == kReload) {
    // A page that does not answer cannot be reloaded in its process: a new process loads it.
    webkit_web_view_terminate_web_process(self->web_view_);
    return self->reload();
  }
  if (!webkit_web_view_get_is_web_process_responsive(self->web_view_)) self->ask_after(kUnresponsiveAskAgain);
}

void ContentWatch::stop_asking() {
  if (ask_timer_ != 0) g_source_remove(ask_timer_);
  ask_timer_ = 0;
  if (dialog_ != nullptr) {
    GtkWidget* dialog = dialog_;
    dialog_ = nullptr;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
  }
}

}  // namespace virel::gtk
