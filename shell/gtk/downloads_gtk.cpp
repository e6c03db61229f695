/*
 * Carries WebKitGTK's download signals into the window's download machine and draws the strip that
 * machine asks for. Navigations, input and menu choices are reported as they happen, so that the
 * machine knows them before a download they cause. The context's "download-started" then makes a
 * Job, whose "decide-destination" finds the window through the web view and hands the job to the
 * core; data, failure and end follow through the same job. DownloadStrip works the other way: the
 * core shows a text with buttons and gets the index of the chosen one back.
 */
#include "gtk/downloads_gtk.h"

#include <libsoup/soup.h>

#include <iterator>
#include <memory>
#include <optional>

#include "core/policy/download_words.h"
#include "core/window/shell.h"
#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"

namespace virel::gtk {
namespace {

constexpr const char* kContextKey = "virel-downloads";

// One engine download, from the engine's start to its end; deleted at its "finished", which
// WebKitGTK emits last, after a failure too.
class Job final : public EngineDownload {
 public:
  // Takes a reference of its own, so that the download stays valid for write_to() and cancel() for
  // as long as the job exists.
  explicit Job(WebKitDownload* download) : download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {}
  void write_to(const std::string& path) override {
    // The conversion fails for a path that is not absolute. Cancelling then ends the download,
    // which would otherwise go on waiting for a destination.
    GCharPtr uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
    if (!uri) return webkit_download_cancel(download_.get());
    webkit_download_set_allow_overwrite(download_.get(), TRUE);  // the claimed, empty file
    webkit_download_set_destination(download_.get(), uri.get());
  }
  void cancel() override { webkit_download_cancel(download_.get()); }

  GObjectPtr<WebKitDownload> download_;
  // Null until started() has returned. The handlers test it, since a download can fail before its
  // destination is asked for, or while started() is still running.
  std::shared_ptr<Download> core;
  bool failed = false;
  bool starting = false;  // inside the core's started(), which may cancel at once
  bool finished = false;
};

std::string address_of(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

std::optional<std::string> referrer_of(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

GtkPlatform* platform_of(WebKitWebView* web_view) {
  // A null view is expected here: a download gives none once its view has gone.
  return web_view != nullptr ? static_cast<GtkPlatform*>(g_object_get_data(G_OBJECT(web_view), kContextKey)) : nullptr;
}
ShellWindow* window_of(WebKitWebView* web_view) {
  GtkPlatform* platform = platform_of(web_view);
  return platform != nullptr ? platform->window_for(web_view) : nullptr;
}

DownloadFailure failure_of(GError* error) {
  // An error code has a meaning only within its domain: the same number from another domain must
  // not read as a network failure.
  if (error == nullptr || error->domain != WEBKIT_DOWNLOAD_ERROR) return DownloadFailure::other;
  switch (error->code) {
    case WEBKIT_DOWNLOAD_ERROR_NETWORK: return DownloadFailure::network;
    case WEBKIT_DOWNLOAD_ERROR_DESTINATION: return DownloadFailure::access_denied;
    default: return DownloadFailure::other;
  }
}

void end(Job* job) {
  // The handlers hold the bare job pointer, so they go before the job does; a later signal would
  // reach freed memory.
  g_signal_handlers_disconnect_by_data(job->download_.get(), job);
  delete job;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* job = static_cast<Job*>(data);
  ShellWindow* window = window_of(webkit_download_get_web_view(download));
  // Cancelling can bring on_finished(), which deletes the job, so the job is not touched after it.
  if (window == nullptr) {
    webkit_download_cancel(download);  // its window has gone
    return TRUE;
  }
  // If the core cancels inside started(), "finished" can arrive before that call returns.
  // on_finished() then sees `starting`, only sets `finished` and leaves the job alive, because
  // started() still holds a reference to it and its result is still to be stored in it. The job is
  // deleted below instead.
  job->starting = true;
  job->core = window->downloads().started(
      *job, {address_of(webkit_download_get_request(download)), suggested != nullptr ? suggested : "",
                 {std::begin(kEngineSuffixes), std::end(kEngineSuffixes)}});
  job->starting = false;
  if (job->finished) end(job);
  return TRUE;  // the destination is set now, or once the person answers
}

void on_received_data(WebKitDownload* download, guint64, gpointer data) {
  auto* job = static_cast<Job*>(data);
  // The total so far, not the signal's own argument, which is the size of the latest piece alone.
  if (job->core) job->core->progress(webkit_download_get_received_data_length(download));
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* job = static_cast<Job*>(data);
  // "finished" follows a failure too: this flag keeps on_finished() from reporting a success after
  // it. The core gets no failure at all (nullopt) for a cancelled download, which is how it tells
  // the two apart.
  job->failed = true;
  const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (job->core) job->core->failed(cancelled ? std::nullopt : std::optional(failure_of(error)));
}

void on_finished(WebKitDownload*, gpointer data) {
  auto* job = static_cast<Job*>(data);
  job->finished = true;
  if (job->core && !job->failed) job->core->finished();
  if (!job->starting) end(job);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* job = new Job(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), job);
  g_signal_connect(download, "received-data", G_CALLBACK(&on_received_data), job);
  g_signal_connect(download, "failed", G_CALLBACK(&on_failed), job);
  g_signal_connect(download, "finished", G_CALLBACK(&on_finished), job);
}

// Every request of a frame (a link, a form, a script's navigation, <a download>) may turn into a
// download; the engine's own word on its gesture goes with it.
gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // The cast below holds for these two types only; a response decision is an object of another
  // class and has no navigation action.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  ShellWindow* window = window_of(web_view);
  if (window == nullptr) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  window->downloads().request(
      {address_of(request), referrer_of(request), webkit_navigation_action_is_user_gesture(action) != FALSE});
  return FALSE;  // decided elsewhere
}

gboolean on_input(GtkWidget* web_view, GdkEvent*, gpointer) {
  if (ShellWindow* window = window_of(WEBKIT_WEB_VIEW(web_view))) window->person_input();
  // FALSE lets the click or key go on to the page.
  return FALSE;
}

// What a save item of the context menu downloads.
struct MenuSave {
  WebKitWebView* web_view;
  std::string address;
};

void on_menu_save(GSimpleAction*, GVariant*, gpointer data) {
  const auto* save = static_cast<const MenuSave*>(data);
  if (ShellWindow* window = window_of(save->web_view)) window->downloads().saving_from_menu(save->address);
}

std::optional<std::string> saved_by(WebKitContextMenuAction action, WebKitHitTestResult* hit) {
  const char* address = nullptr;
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK: address = webkit_hit_test_result_get_link_uri(hit); break;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK: address = webkit_hit_test_result_get_image_uri(hit); break;
    // The hit test has one media address for video and audio alike.
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: address = webkit_hit_test_result_get_media_uri(hit); break;
    default: return std::nullopt;
  }
  if (address == nullptr) return std::nullopt;
  return std::string(address);
}

// The menu's own save items download at once when chosen: the core hears of the choice first.
gboolean on_context_menu(WebKitWebView* web_view, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                         gpointer) {
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    const std::optional<std::string> address = saved_by(webkit_context_menu_item_get_stock_action(item), hit);
    // Items that save nothing, and save items without an address under the pointer, have no action
    // here and are passed over.
    GAction* action = address ? webkit_context_menu_item_get_gaction(item) : nullptr;
    if (action == nullptr) continue;
    // Each connection owns its MenuSave. The closure's notify deletes it when the connection goes,
    // whether or not the item was ever chosen.
    g_signal_connect_data(action, "activate", G_CALLBACK(&on_menu_save), new MenuSave{web_view, *address},
                          [](gpointer data, GClosure*) { delete static_cast<MenuSave*>(data); },
                          G_CONNECT_DEFAULT);
  }
  return FALSE;
}

}  // namespace

DownloadStrip::DownloadStrip(WebKitWebView* web_view) : web_view_(web_view) {
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box_), GTK_WIDGET(web_view), TRUE, TRUE, 0);
  bar_ = gtk_info_bar_new();
  // A gtk_widget_show_all() on the window would otherwise open the strip before there is anything
  // to say. It passes over the bar's children as well, so the label is shown by itself below.
  gtk_widget_set_no_show_all(bar_, TRUE);
  label_ = gtk_label_new("");
  // Shortened in the middle, a long text keeps its beginning and its end, and does not force the
  // window wider.
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  gtk_widget_set_hexpand(label_, TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label_);
  gtk_widget_show(label_);
  gtk_box_pack_end(GTK_BOX(box_), bar_, FALSE, FALSE, 0);
  g_signal_connect(bar_, "response", G_CALLBACK(&DownloadStrip::on_response), this);
  g_signal_connect(bar_, "key-press-event", G_CALLBACK(&DownloadStrip::on_key), this);
  g_signal_connect(bar_, "destroy", G_CALLBACK(&DownloadStrip::on_destroy), this);
  gtk_widget_show(box_);
}

DownloadStrip::~DownloadStrip() {
  // `bar_` is null if GTK destroyed the bar first; if the strip goes first, the bar must not call
  // back into it.
  if (bar_ != nullptr) g_signal_handlers_disconnect_by_data(bar_, this);
}

// GTK destroys the bar with its window.
void DownloadStrip::on_destroy(GtkWidget* bar, gpointer self) {
  auto* strip = static_cast<DownloadStrip*>(self);
  g_signal_handlers_disconnect_by_data(bar, strip);
  strip->bar_ = nullptr;
  strip->buttons_.clear();
  strip->answered_ = nullptr;
}

void DownloadStrip::show(const Strip& strip, StripAnswered answered) {
  if (bar_ == nullptr) return;
  answered_ = std::move(answered);
  gtk_label_set_text(GTK_LABEL(label_), strip.text.c_str());
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), strip.asks      ? GTK_MESSAGE_QUESTION
                                                    : strip.failure ? GTK_MESSAGE_ERROR
                                                                    : GTK_MESSAGE_INFO);
  // After the message type, which names the bar by its type ("Question") otherwise.
  atk_object_set_name(gtk_widget_get_accessible(bar_), strip.text.c_str());
  // New buttons only when they change: progress changes the text alone, many times a second, and
  // the focus stays on its button.
  const bool had_focus = holds_focus();
  if (strip.buttons != labels_) {
    for (GtkWidget* button : buttons_) gtk_widget_destroy(button);
    buttons_.clear();
    labels_ = strip.buttons;
    for (std::size_t i = 0; i < labels_.size(); ++i) {
      // The response id is the button's index, which on_response() hands back to the core.
      GtkWidget* button = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), labels_[i].c_str(), static_cast<gint>(i));
      atk_object_set_name(gtk_widget_get_accessible(button), spoken_label(labels_[i]).c_str());
      buttons_.push_back(button);
    }
  }
  gtk_widget_show(bar_);
  // A new question has the focus on its first, safe button.
  const bool new_question = strip.asks && (!asks_ || strip.text != text_);
  asks_ = strip.asks;
  text_ = strip.text;
  if (new_question && !buttons_.empty()) {
    gtk_widget_grab_focus(buttons_.front());
  } else if (!strip.asks && (had_focus || holds_focus())) {
    focus_page();
  }
}

void DownloadStrip::hide() {
  if (bar_ == nullptr) return;
  const bool had_focus = holds_focus();
  // Dropping the callback makes a late response do nothing. The buttons and `labels_` stay, so
  // that the next strip with the same labels can use them again.
  answered_ = nullptr;
  asks_ = false;
  gtk_widget_hide(bar_);
  if (had_focus) focus_page();
}

bool DownloadStrip::holds_focus() const {
  for (GtkWidget* button : buttons_) {
    if (gtk_widget_has_focus(button)) return true;
  }
  return false;
}

void DownloadStrip::focus_page() const { gtk_widget_grab_focus(GTK_WIDGET(web_view_)); }

void DownloadStrip::answer(std::optional<std::size_t> button) {
  if (!answered_) return;
  // The answer may show another strip, which replaces the callback: it runs from a copy.
  const StripAnswered answered = answered_;
  answered(button);
}

void DownloadStrip::on_response(GtkInfoBar*, gint response, gpointer self) {
  auto* strip = static_cast<DownloadStrip*>(self);
  // GTK's own responses are negative and match no button.
  if (response >= 0 && static_cast<std::size_t>(response) < strip->buttons_.size()) {
    strip->answer(static_cast<std::size_t>(response));
  }
}

gboolean DownloadStrip::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* strip = static_cast<DownloadStrip*>(self);
  // Shift is left out, as it only turns Tab round. With Ctrl, Alt or another such modifier the key
  // is not the strip's and goes on.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
  if (modifiers != 0 || strip->buttons_.empty()) return FALSE;
  if (event->keyval == GDK_KEY_Escape) {
    strip->answer(std::nullopt);
    return TRUE;
  }
  const bool forward = event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_KP_Tab;
  // Shift+Tab arrives as ISO_Left_Tab on some keyboard layouts and as Tab with the Shift state on
  // others.
  const bool back = event->keyval == GDK_KEY_ISO_Left_Tab || (forward && (event->state & GDK_SHIFT_MASK) != 0);
  if (!forward && !back) return FALSE;
  const std::size_t count = strip->buttons_.size();
  // `count` stands for no focused button, from which either direction goes to the first.
  std::size_t at = count;
  for (std::size_t i = 0; i < count; ++i) {
    if (gtk_widget_has_focus(strip->buttons_[i])) at = i;
  }
  // With three buttons, forward from 2 gives (2 + 1) % 3 = 0 and back from 0 gives (0 + 3 - 1) % 3
  // = 2. Adding `count` before subtracting keeps the unsigned index from wrapping below zero.
  const std::size_t next = at == count ? 0 : back ? (at + count - 1) % count : (at + 1) % count;
  gtk_widget_grab_focus(strip->buttons_[next]);
  return TRUE;
}

void connect_downloads(WebKitWebView* web_view, GtkPlatform& platform) {
  // A bare pointer without a destroy notify: the platform must outlive the web view's use of it.
  g_object_set_data(G_OBJECT(web_view), kContextKey, &platform);
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(&on_decide_policy), nullptr);
  g_signal_connect(web_view, "button-press-event", G_CALLBACK(&on_input), nullptr);
  g_signal_connect(web_view, "key-press-event", G_CALLBACK(&on_input), nullptr);
  g_signal_connect(web_view, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
  // One connection per web context, which every view of a profile shares.
  WebKitWebContext* context = webkit_web_view_get_context(web_view);
  // On the context the key is only a mark that the handler is connected. A second connection would
  // make two jobs for each download, and the core would hear of it twice.
  if (g_object_get_data(G_OBJECT(context), kContextKey) == nullptr) {
    g_object_set_data(G_OBJECT(context), kContextKey, GINT_TO_POINTER(1));
    g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
  }
}

}  // namespace virel::gtk
