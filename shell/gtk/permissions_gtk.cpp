#include "gtk/permissions_gtk.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/policy/permission_policy.h"
#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"  // desktop_language()
#include "gtk/permission_store_gtk.h"

namespace virel::gtk {
namespace {

// Requests that arrive while the person is being asked wait their turn; a page that asks for more
// than this at once is refused the rest rather than burying the window in dialogs.
constexpr std::size_t kMaxWaiting = 4;

// What the engine asks for, in the policy's terms.
struct Asked {
  std::vector<PermissionKind> kinds;
  bool device_names = false;  // enumerateDevices: decided from the capture answers, never asked
};

std::optional<Asked> asked_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return Asked{{PermissionKind::screen}};
    Asked asked;
    if (webkit_user_media_permission_is_for_video_device(media)) asked.kinds.push_back(PermissionKind::camera);
    if (webkit_user_media_permission_is_for_audio_device(media)) asked.kinds.push_back(PermissionKind::microphone);
    return asked;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return Asked{{}, true};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return Asked{{PermissionKind::notifications}};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return Asked{{PermissionKind::geolocation}};
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return Asked{{PermissionKind::pointer_lock}};
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return Asked{{PermissionKind::media_keys}};
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return Asked{{PermissionKind::storage_access}};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return Asked{{PermissionKind::clipboard}};
  // Installing media plugins, and kinds this client does not know, are refused.
  return std::nullopt;
}

// The permission requests of one web view, owned by it (object data), with the one dialog that may
// be open and the requests waiting behind it.
class PermissionAsker {
 public:
  PermissionAsker(GtkWindow* window, const EngineSetup& setup, std::optional<std::filesystem::path> file)
      : window_(window), assets_(setup.assets), file_(std::move(file)), language_(desktop_language()) {}
  ~PermissionAsker() {
    if (dialog_ != nullptr) {
      g_signal_handlers_disconnect_by_data(dialog_, this);
      gtk_widget_destroy(dialog_);
    }
  }
  PermissionAsker(const PermissionAsker&) = delete;
  PermissionAsker& operator=(const PermissionAsker&) = delete;

  // What a request of `kinds` from `page` would come to, without asking.
  PermissionOutcome decide_quietly(const Url& page, std::span<const PermissionKind> kinds) const {
    return decide_permission(page, kinds, remembered(), assets_).outcome;
  }

  void take(WebKitWebView* web_view, WebKitPermissionRequest* request) {
    if (dialog_ != nullptr) {
      if (waiting_.size() >= kMaxWaiting) return webkit_permission_request_deny(request);
      waiting_.push_back({GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request))),
                          page_address(web_view)});
      return;
    }
    decide(request, page_address(web_view));
  }

 private:
  struct Waiting {
    GObjectPtr<WebKitPermissionRequest> request;
    std::string page;
  };

  static std::string page_address(WebKitWebView* web_view) {
    const char* uri = webkit_web_view_get_uri(web_view);
    return uri != nullptr ? uri : "";
  }

  PermissionDecisions remembered() const { return file_ ? load_permission_decisions(*file_) : PermissionDecisions{}; }

  void decide(WebKitPermissionRequest* request, const std::string& page_text) {
    const std::optional<Asked> asked = asked_of(request);
    const Result<Url> page = Url::parse(page_text);
    if (!asked || !page) return webkit_permission_request_deny(request);
    const PermissionDecisions decisions = remembered();
    if (asked->device_names) {
      if (may_list_capture_devices(*page, decisions, assets_)) return webkit_permission_request_allow(request);
      return webkit_permission_request_deny(request);
    }
    PermissionDecision decision = decide_permission(*page, asked->kinds, decisions, assets_);
    switch (decision.outcome) {
      case PermissionOutcome::allow: return webkit_permission_request_allow(request);
      case PermissionOutcome::deny: return webkit_permission_request_deny(request);
      case PermissionOutcome::ask: return ask(request, std::move(decision));
    }
  }

  void ask(WebKitPermissionRequest* request, PermissionDecision decision) {
    const PermissionPrompt prompt = permission_prompt(decision, language_);
    GtkWidget* dialog = gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", prompt.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), prompt.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.deny.c_str(), GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.allow.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    dialog_ = dialog;
    request_.reset(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
    decision_ = std::move(decision);
    g_signal_connect(dialog, "response", G_CALLBACK(&PermissionAsker::on_response), this);
    g_signal_connect(dialog, "destroy", G_CALLBACK(&PermissionAsker::on_destroy), this);
    gtk_widget_show(dialog);
  }

  // Closing the dialog any other way than with Allow is a refusal for this request, and is not
  // remembered: the person did not answer.
  static void on_response(GtkDialog* dialog, gint response, gpointer self) {
    auto* asker = static_cast<PermissionAsker*>(self);
    g_signal_handlers_disconnect_by_data(dialog, asker);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    asker->dialog_ = nullptr;
    const GObjectPtr<WebKitPermissionRequest> request = std::move(asker->request_);
    if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT) {
      const PermissionAnswer answer = response == GTK_RESPONSE_ACCEPT ? PermissionAnswer::allow : PermissionAnswer::deny;
      if (asker->file_) {
        PermissionDecisions decisions = asker->remembered();
        // A screen-sharing answer is not remembered, so there is nothing to write.
        if (remember_answer(decisions, asker->decision_, answer)) save_permission_decisions(*asker->file_, decisions);
      }
      if (answer == PermissionAnswer::allow) {
        webkit_permission_request_allow(request.get());
      } else {
        webkit_permission_request_deny(request.get());
      }
    } else {
      webkit_permission_request_deny(request.get());
    }
    asker->next();
  }

  // The dialog went with its window, unanswered: what it and the waiting requests asked is refused.
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* asker = static_cast<PermissionAsker*>(self);
    asker->dialog_ = nullptr;
    if (asker->request_) webkit_permission_request_deny(asker->request_.get());
    asker->request_.reset();
    asker->waiting_.clear();
  }

  // The waiting requests, decided again now that the person has answered one.
  void next() {
    while (dialog_ == nullptr && !waiting_.empty()) {
      Waiting waiting = std::move(waiting_.front());
      waiting_.pop_front();
      decide(waiting.request.get(), waiting.page);
    }
  }

  GtkWindow* window_;
  AssetOrigin assets_;
  std::optional<std::filesystem::path> file_;
  Language language_;
  GtkWidget* dialog_ = nullptr;
  GObjectPtr<WebKitPermissionRequest> request_;
  PermissionDecision decision_;
  std::deque<Waiting> waiting_;
};

constexpr const char* kAskerKey = "virel-permission-asker";

gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer) {
  auto* asker = static_cast<PermissionAsker*>(g_object_get_data(G_OBJECT(web_view), kAskerKey));
  if (asker == nullptr) {
    webkit_permission_request_deny(request);
  } else {
    asker->take(web_view, request);
  }
  return TRUE;
}

// https://w3c.github.io/permissions/#query-method: navigator.permissions.query() answers from the
// same rules and remembered answers as a request would, without asking. The names this client
// knows are the file's, which are the standard's; other names are the engine's to answer.
gboolean on_query_permission_state(WebKitWebView* web_view, WebKitPermissionStateQuery* query, gpointer) {
  auto* asker = static_cast<PermissionAsker*>(g_object_get_data(G_OBJECT(web_view), kAskerKey));
  const std::optional<PermissionKind> kind = permission_kind_named(webkit_permission_state_query_get_name(query));
  if (asker == nullptr || !kind) return FALSE;
  GCharPtr origin{webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query))};
  const Result<Url> page = Url::parse(origin ? origin.get() : "");
  const PermissionKind kinds[] = {*kind};
  const PermissionOutcome outcome =
      page ? asker->decide_quietly(*page, kinds) : PermissionOutcome::deny;
  webkit_permission_state_query_finish(query, outcome == PermissionOutcome::allow  ? WEBKIT_PERMISSION_STATE_GRANTED
                                              : outcome == PermissionOutcome::deny ? WEBKIT_PERMISSION_STATE_DENIED
                                                                                   : WEBKIT_PERMISSION_STATE_PROMPT);
  return TRUE;
}

std::optional<std::filesystem::path> decisions_file_of(WebKitWebView* web_view) {
  WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(web_view);
  const char* folder = data != nullptr ? webkit_website_data_manager_get_base_data_directory(data) : nullptr;
  if (folder == nullptr || webkit_web_view_is_ephemeral(web_view)) return std::nullopt;
  return permission_decisions_file(folder);
}

}  // namespace

void connect_permissions(WebKitWebView* web_view, GtkWindow* window, const EngineSetup& setup) {
  WebKitSettings* settings = webkit_web_view_get_settings(web_view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  if (use_mock_capture_devices()) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  auto* asker = new PermissionAsker(window, setup, decisions_file_of(web_view));
  g_object_set_data_full(G_OBJECT(web_view), kAskerKey, asker,
                         [](gpointer data) { delete static_cast<PermissionAsker*>(data); });
  g_signal_connect(web_view, "permission-request", G_CALLBACK(&on_permission_request), nullptr);
  g_signal_connect(web_view, "query-permission-state", G_CALLBACK(&on_query_permission_state), nullptr);
}

}  // namespace virel::gtk
