/*
 * Decides in two steps whether a document may take over the main frame, because the user gesture
 * is known only at the navigation action and the target frame only at the response. The first step
 * records the address of a vouched navigation, and the second claims it and puts the load to
 * may_replace_main_page(). Both share one TopNavigation per web view, which each committed load
 * resets for the new document.
 */
#include "gtk/top_navigation_gtk.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/policy/window_navigation.h"

namespace virel::gtk {
namespace {

struct TopNavigation {
  AssetOrigin assets;
  VouchedLoads vouched;
  std::string page;  // the address of the document the main frame shows; empty before the first
  bool told = false;  // a refusal was reported for this document: a frame that keeps trying is told once
};

NavigationKind kind_of(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationKind::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationKind::form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationKind::back_forward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationKind::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationKind::form_resubmitted;
    default: return NavigationKind::other;
  }
}

std::optional<std::string> header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  // A missing header stays distinct from an empty one.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string address_of(WebKitURIRequest* request) {
  const char* uri = webkit_uri_request_get_uri(request);
  return uri != nullptr ? uri : "";
}

// Returns whether the response was turned away.
bool decide_response(TopNavigation& self, WebKitResponsePolicyDecision* decision) {
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  const std::string address = address_of(request);
  // Claimed before the main-frame test, so that a subframe's response also uses its own vouch
  // instead of leaving it for a later load of that address.
  const bool vouched = self.vouched.take(address);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  const MainFrameLoad load{address, header(request, "Referer"), header(request, "Sec-Fetch-Site"), vouched};
  if (may_replace_main_page(load, self.page, self.assets)) return false;
  if (!self.told) {
    std::fprintf(stderr, "virel: %s may not replace the main window's page with %s without a click or key in it\n",
                 load.referrer ? load.referrer->c_str() : "a frame that hides its address", address.c_str());
    // Silences only the message: a frame that tries ten times is refused ten times and reported
    // once.
    self.told = true;
  }
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  // The decision is already made, so TRUE keeps later handlers and the engine's default from
  // making another.
  return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& self = *static_cast<TopNavigation*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return decide_response(self, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (vouches_for_load(kind_of(webkit_navigation_action_get_navigation_type(action)),
                       webkit_navigation_action_is_user_gesture(action))) {
    self.vouched.add(address_of(webkit_navigation_action_get_request(action)));
  }
  return FALSE;  // the navigation goes on; its response, once the frame is known, is decided
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  // Until the commit the old document is still showing, and the view's address may already be that
  // of the pending load.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& self = *static_cast<TopNavigation*>(data);
  const char* uri = webkit_web_view_get_uri(web_view);
  self.page = uri != nullptr ? uri : "";
  // A click in the old document must not vouch for a load that the new one starts.
  self.vouched.clear();
  self.told = false;
}

}  // namespace

void guard_top_navigation(WebKitWebView* web_view, const WindowRecord& record, const AssetOrigin& assets) {
  if (!guards_its_page(record.label)) return;
  // The web view owns this state and frees it with itself, so the handlers' raw pointer lasts as
  // long as they can run. Guard a view only once: setting the same key again would free the state
  // that the first handlers still use.
  auto* self = new TopNavigation{assets, {}, {}, false};
  g_object_set_data_full(G_OBJECT(web_view), "virel-top-navigation", self,
                         [](gpointer data) { delete static_cast<TopNavigation*>(data); });
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(&on_decide_policy), self);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(&on_load_changed), self);
}

}  // namespace virel::gtk
