#include "gtk/load_failures_gtk.h"

#include <string_view>
#include <vector>

#include "core/policy/failure_page.h"
#include "core/window/shell_platform.h"

namespace virel::gtk {
namespace {

constexpr char kDataKey[] = "virel-load-failures";
// The failure page's address: of no scheme the engine fetches, so its origin is opaque, and the
// access rules refuse every command it could send.
constexpr char kFailurePageAddress[] = "about:virel-failure";

// The engine's reason for a failed load; nothing for the loads that did not fail but were stopped
// on purpose (a newer load, a response handed elsewhere, such as a download).
std::optional<FailureKind> failure_kind(const GError* error) {
  if (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) return std::nullopt;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR) return std::nullopt;
  if (error->domain == G_RESOLVER_ERROR) return FailureKind::host_not_found;
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? FailureKind::certificate : FailureKind::connection_reset;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED: return std::nullopt;
      case G_IO_ERROR_CONNECTION_REFUSED: return FailureKind::connection_refused;
      case G_IO_ERROR_TIMED_OUT: return FailureKind::timed_out;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE: return FailureKind::offline;
      case G_IO_ERROR_CONNECTION_CLOSED:  // the same code as G_IO_ERROR_BROKEN_PIPE
      case G_IO_ERROR_PARTIAL_INPUT:
      case G_IO_ERROR_NOT_CONNECTED: return FailureKind::connection_reset;
      default: break;
    }
  }
  return FailureKind::other;
}

}  // namespace

Language desktop_language() {
  const std::vector<std::string> names = native_platform().preferred_languages();
  return page_language(names);
}

void reload_page(WebKitWebView* web_view, bool ignoring_cache) {
  if (LoadFailures* failures = LoadFailures::of(web_view); failures != nullptr && failures->showing()) {
    return failures->retry();
  }
  ignoring_cache ? webkit_web_view_reload_bypass_cache(web_view) : webkit_web_view_reload(web_view);
}

void LoadFailures::attach(WebKitWebView* web_view, std::string start_address) {
  auto* self = new LoadFailures(web_view, std::move(start_address));
  g_object_set_data_full(G_OBJECT(web_view), kDataKey, self, [](gpointer p) { delete static_cast<LoadFailures*>(p); });
}

LoadFailures* LoadFailures::of(WebKitWebView* web_view) {
  return static_cast<LoadFailures*>(g_object_get_data(G_OBJECT(web_view), kDataKey));
}

LoadFailures::LoadFailures(WebKitWebView* web_view, std::string start_address)
    : web_view_(web_view), start_address_(std::move(start_address)) {
  g_signal_connect(web_view, "load-failed", G_CALLBACK(&LoadFailures::on_load_failed), this);
  g_signal_connect(web_view, "load-failed-with-tls-errors", G_CALLBACK(&LoadFailures::on_tls_failed), this);
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(&LoadFailures::on_decide_policy), this);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(&LoadFailures::on_load_changed), this);
  network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                      G_CALLBACK(&LoadFailures::on_network_changed), this);
}

// Reached when the web view is finalized: its own signals are gone, the timer and the monitor's
// signal are this object's to end.
LoadFailures::~LoadFailures() {
  cancel_retry();
  g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
}

void LoadFailures::show(const LoadFailure& failure, std::string address) {
  cancel_retry();
  failure_ = failure;
  failed_address_ = std::move(address);
  loading_page_ = true;
  const std::string html = failure_page_html(failure_, desktop_language());
  webkit_web_view_load_alternate_html(web_view_, html.c_str(), kFailurePageAddress, nullptr);
  schedule_retry();
}

std::string LoadFailures::page_address() const {
  if (showing_) return failed_address_;
  const char* uri = webkit_web_view_get_uri(web_view_);
  return uri != nullptr ? uri : start_address_;
}

void LoadFailures::retry() {
  if (failed_address_.empty()) return;
  cancel_retry();
  webkit_web_view_load_uri(web_view_, failed_address_.c_str());
}

void LoadFailures::schedule_retry() {
  const std::optional<std::chrono::seconds> delay = retry_delay(failure_.kind, attempts_);
  if (!delay) return;
  retry_timer_ = g_timeout_add_seconds(static_cast<guint>(delay->count()), &LoadFailures::on_retry_timer, this);
}

void LoadFailures::cancel_retry() {
  if (retry_timer_ != 0) g_source_remove(retry_timer_);
  retry_timer_ = 0;
}

gboolean LoadFailures::on_retry_timer(gpointer data) {
  auto* self = static_cast<LoadFailures*>(data);
  self->retry_timer_ = 0;
  ++self->attempts_;
  self->retry();
  return G_SOURCE_REMOVE;
}

gboolean LoadFailures::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* self = static_cast<LoadFailures*>(data);
  self->failed_this_load_ = true;
  if (self->refused_response_) {
    const LoadFailure failure = *self->refused_response_;
    self->refused_response_.reset();
    self->show(failure, uri);
    return TRUE;
  }
  const std::optional<FailureKind> kind = failure_kind(error);
  if (!kind) return FALSE;
  const bool network = g_network_monitor_get_network_available(g_network_monitor_get_default());
  self->show(LoadFailure{seen_with_network(*kind, network)}, uri);
  return TRUE;
}

// The certificate is never accepted here: the load ends, and the failure page names the problem.
gboolean LoadFailures::on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  auto* self = static_cast<LoadFailures*>(data);
  self->failed_this_load_ = true;
  self->show(LoadFailure{FailureKind::certificate}, uri);
  return TRUE;
}

gboolean LoadFailures::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer data) {
  auto* self = static_cast<LoadFailures*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return self->decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr || !std::string_view(uri).starts_with(kRetryAddress)) return FALSE;
  // The Retry address is never opened. Only the failure page's own Retry retries, and it opens
  // the address that failed, never one that a page names.
  webkit_policy_decision_ignore(decision);
  if (self->showing_) self->retry();
  return TRUE;
}

// A server error answering the start page is turned away before the engine shows it.
bool LoadFailures::decide_response(WebKitResponsePolicyDecision* decision) {
  if (!start_page_load_ || !webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  const int status = static_cast<int>(webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(decision)));
  if (!is_failed_status(status)) return false;
  refused_response_ = LoadFailure{FailureKind::server_error, status};
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return true;
}

void LoadFailures::on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<LoadFailures*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED: {
      self->failed_this_load_ = false;
      const char* uri = webkit_web_view_get_uri(web_view);
      self->start_page_load_ = uri != nullptr && uri == self->start_address_;
      break;
    }
    case WEBKIT_LOAD_COMMITTED:
      self->showing_ = self->loading_page_;
      self->loading_page_ = false;
      // Another page took the failure page's place (the history, a key): nothing is retried.
      if (!self->showing_) self->cancel_retry();
      break;
    case WEBKIT_LOAD_FINISHED:
      if (!self->failed_this_load_ && !self->showing_) self->attempts_ = 0;
      break;
    default:
      break;
  }
}

void LoadFailures::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  auto* self = static_cast<LoadFailures*>(data);
  if (available && self->showing_) self->retry();
}

}  // namespace virel::gtk
