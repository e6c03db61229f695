/*
 * Watches one web view's content process through two signals and answers an end or a hang. An end
 * first withdraws any pending question, then reloads or shows the failure page, as the rule fed
 * from `ends_` decides. A hang starts a timer, the timer opens the dialog, and an answer other
 * than reload starts the timer again while the hang lasts. `ask_timer_` and `dialog_` hold that
 * state, and stop_asking() clears it.
 */
#include "gtk/content_process_gtk.h"

#include "gtk/load_failures_gtk.h"
#include "gtk/question_gtk.h"

namespace virel::gtk {
namespace {

constexpr char kDataKey[] = "virel-content-watch";
// Positive, so that they cannot be mistaken for GTK's own responses, such as closing the dialog,
// which are negative.
enum Choice { kWait = 1, kReload = 2 };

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
  if (after_content_end(self->ends_, now) == ContentEndAction::reload) return reload_page(self->web_view_);
  if (LoadFailures* failures = LoadFailures::of(self->web_view_)) {
    failures->show(LoadFailure{FailureKind::content_crashed}, failures->page_address());
  }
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
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first: stop_asking() would
  // otherwise remove a source that no longer exists.
  self->ask_timer_ = 0;
  if (webkit_web_view_get_is_web_process_responsive(self->web_view_) || self->dialog_ != nullptr) {
    return G_SOURCE_REMOVE;
  }
  const UnresponsiveQuestion words = unresponsive_question(desktop_language());
  // Waiting loses nothing: it is the default.
  self->dialog_ = ask(GTK_WIDGET(self->web_view_), words.title, words.message, {words.wait, kWait},
                      {words.reload, kReload}, G_CALLBACK(&ContentWatch::on_answer), self);
  return G_SOURCE_REMOVE;
}

void ContentWatch::on_answer(GtkDialog*, gint response, gpointer data) {
  auto* self = static_cast<ContentWatch*>(data);
  self->stop_asking();
  if (response == kReload) {
    // A page that does not answer cannot be reloaded in its process: a new process loads it.
    webkit_web_view_terminate_web_process(self->web_view_);
    return reload_page(self->web_view_);
  }
  // The property stays false throughout one hang, so no new notification would bring the next
  // question: the timer has to.
  if (!webkit_web_view_get_is_web_process_responsive(self->web_view_)) self->ask_after(kUnresponsiveAskAgain);
}

void ContentWatch::stop_asking() {
  if (ask_timer_ != 0) g_source_remove(ask_timer_);
  ask_timer_ = 0;
  dismiss(dialog_, this);
}

}  // namespace virel::gtk
