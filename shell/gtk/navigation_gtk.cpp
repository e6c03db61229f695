#include "gtk/navigation_gtk.h"

#include <gio/gio.h>

#include <cstdio>
#include <string>

#include "core/policy/new_window_policy.h"
#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"
#include "gtk/window_gtk.h"

namespace virel::gtk {
namespace {

// Set only for the duration of one Shell::open_window() call on the main thread.
WebKitWebView* opener_of_window_being_made = nullptr;

struct Navigation {
  GtkPlatform& platform;
  ShellWindow& window;
};

std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// The desktop's handler: the default browser for http and https, the scheme's application else.
void open_outside(const std::string& uri) {
  GErrorPtr error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
    std::fprintf(stderr, "virel: cannot open %s: %s\n", uri.c_str(), error.message());
  }
}

LinkTarget target_of(const Navigation& navigation, const std::string& uri) {
  const Result<Url> url = Url::parse(uri);
  if (!url) return LinkTarget::refused;
  const EngineSetup& setup = navigation.platform.engine_setup();
  return new_window_target(*url, navigation.window.origin(), setup.assets, setup.commands);
}

GtkWidget* on_create(WebKitWebView* web_view, WebKitNavigationAction* action, gpointer data) {
  const auto& navigation = *static_cast<Navigation*>(data);
  const std::string uri = request_uri(action);
  const LinkTarget target = target_of(navigation, uri);
  if (target != LinkTarget::client) {
    if (target != LinkTarget::refused) open_outside(uri);
    return nullptr;
  }
  Shell& shell = navigation.window.shell();
  const std::string label = next_popup_label([&](std::string_view l) { return shell.find_shell_window(l) != nullptr; });
  opener_of_window_being_made = web_view;
  auto opened = shell.open_window(popup_record(navigation.window.record(), label, uri));
  opener_of_window_being_made = nullptr;
  if (!opened) {
    std::fprintf(stderr, "virel: cannot open a window for %s: %s\n", uri.c_str(), opened.error().message.c_str());
    return nullptr;
  }
  auto* native = dynamic_cast<WebViewWindow*>((*opened)->native());
  if (native == nullptr || native->web_view() == nullptr) return nullptr;
  // Its page's window.close() closes it, as every window's does.
  return GTK_WIDGET(native->web_view());
}

// The engine reports navigations of every frame and does not say which frame navigates, so the
// navigations acted on are those no frame may make: to local files (a dropped file), refused; and
// to another application's scheme (a mailto: link), which goes to the scheme's handler when the
// person clicked, and nowhere otherwise.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  const auto& navigation = *static_cast<Navigation*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  const LinkTarget target = target_of(navigation, uri);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (target == LinkTarget::client) return FALSE;  // the create signal follows
    if (target != LinkTarget::refused) open_outside(uri);
  } else {
    const Result<Url> url = Url::parse(uri);
    const bool refused = url && !may_navigate_to(*url);
    if (!refused && target != LinkTarget::system_handler) return FALSE;
    if (!refused && webkit_navigation_action_is_user_gesture(action)) open_outside(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

WebKitWebView* pending_opener() { return opener_of_window_being_made; }

void connect_navigation(WebKitWebView* web_view, GtkPlatform& platform, ShellWindow& window) {
  auto* navigation = new Navigation{platform, window};
  g_object_set_data_full(G_OBJECT(web_view), "virel-navigation", navigation,
                         [](gpointer data) { delete static_cast<Navigation*>(data); });
  g_signal_connect(web_view, "create", G_CALLBACK(&on_create), navigation);
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(&on_decide_policy), navigation);
}

}  // namespace virel::gtk
