// A window's recovery from pages it cannot show: a failed load (no network, a name that does not
// resolve, a refused, reset or timed-out connection, an untrusted certificate, a server error on
// the start page) replaces the page with the core's failure page, which retries by itself on the
// core's back-off and when the desktop's network comes back, and on the person's Retry.
//
// One LoadFailures belongs to each web view and goes with it:
//   LoadFailures::attach(web_view, setup.start_address);
//   LoadFailures::of(web_view)->show(LoadFailure{FailureKind::content_crashed}, address);
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "core/policy/load_failure.h"

namespace virel::gtk {

// The language of the client's own pages and dialogs, from the desktop's locale settings.
Language desktop_language();

// Reloads the web view's page; on the failure page, whose address is no page, retries the one
// that failed.
void reload_page(WebKitWebView* web_view, bool ignoring_cache = false);

class LoadFailures {
 public:
  static void attach(WebKitWebView* web_view, std::string start_address);
  static LoadFailures* of(WebKitWebView* web_view);  // null when none is attached

  ~LoadFailures();
  LoadFailures(const LoadFailures&) = delete;
  LoadFailures& operator=(const LoadFailures&) = delete;

  // Shows the failure page in place of `address`, which a retry opens again.
  void show(const LoadFailure& failure, std::string address);
  // Opens the failed address again now.
  void retry();
  // Whether the web view's document is the failure page.
  bool showing() const { return showing_; }
  // The address of the page the window shows: the failed one behind the failure page.
  std::string page_address() const;

 private:
  LoadFailures(WebKitWebView* web_view, std::string start_address);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
  static gboolean on_retry_timer(gpointer self);
  bool decide_response(WebKitResponsePolicyDecision* decision);
  void schedule_retry();
  void cancel_retry();

  WebKitWebView* web_view_;  // not owned: this object is the web view's
  std::string start_address_;
  std::string failed_address_;
  LoadFailure failure_;
  std::optional<LoadFailure> refused_response_;  // a response this object turned away
  unsigned attempts_ = 0;        // automatic retries since the last page that loaded
  bool failed_this_load_ = false;
  bool loading_page_ = false;    // the failure page is on its way in
  bool showing_ = false;
  bool start_page_load_ = false;  // the load under way opens the start address
  guint retry_timer_ = 0;
  gulong network_handler_ = 0;
};

}  // namespace virel::gtk
