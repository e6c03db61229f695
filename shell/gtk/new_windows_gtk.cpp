#include "gtk/new_windows_gtk.h"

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
  std::string origin;    // of the start page of the window, or of its opener's for a popup
  bool popup = false;
  bool shown = false;    // the web view has shown a document of its own
};

constexpr char kDataKey[] = "virel-navigation";

std::string request_uri(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

LinkTarget target_of(const Navigation& navigation, const std::string& uri) {
  const Result<Url> url = Url::parse(uri);
  if (!url) return LinkTarget::refused;
  const EngineSetup& setup = navigation.platform.engine_setup();
  return new_window_target(*url, navigation.origin, setup.assets, setup.commands);
}

GtkWidget* on_create(WebKitWebView* web_view, WebKitNavigationAction* action, gpointer data) {
  const auto& navigation = *static_cast<Navigation*>(data);
  const std::string uri = request_uri(action);
  const LinkTarget target = target_of(navigation, uri);
  if (target != LinkTarget::client) {
    if (target != LinkTarget::refused) navigation.platform.open_outside(uri);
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

// Closes the popup of `web_view` once the signal that asked for it has returned, if it is still there.
void close_later(GtkPlatform& platform, WebKitWebView* web_view) {
  struct Closing {
    GtkPlatform& platform;
    GWeakRef view;
  };
  auto* closing = new Closing{platform, {}};
  g_weak_ref_init(&closing->view, web_view);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    auto* c = static_cast<Closing*>(data);
    if (GObjectPtr<GObject> view{static_cast<GObject*>(g_weak_ref_get(&c->view))}) {
      ShellWindow* window = c->platform.window_for(WEBKIT_WEB_VIEW(view.get()));
      if (window != nullptr && window->native() != nullptr) window->native()->close();
    }
    return G_SOURCE_REMOVE;
  }, closing, [](gpointer data) {
    auto* c = static_cast<Closing*>(data);
    g_weak_ref_clear(&c->view);
    delete c;
  });
}

// A popup keeps to the addresses the new-window rules open in the client: a document of its main
// frame from anywhere else goes where those rules send it (the browser, a scheme's handler) and the
// popup keeps its page, or closes when it has none yet. Only a response says that the main frame
// loads: the request has been made once when the browser makes it again.
bool keep_popup_on_origin(Navigation& navigation, WebKitWebView* web_view, WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return false;
  const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  const std::string address = uri != nullptr ? uri : "";
  const LinkTarget target = target_of(navigation, address);
  if (target == LinkTarget::client) return false;
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  if (target != LinkTarget::refused) navigation.platform.open_outside(address);
  if (!navigation.shown) close_later(navigation.platform, web_view);
  return true;
}

// The engine reports navigations of every frame and does not say which frame navigates, so the
// navigations acted on are those no frame may make: to local files (a dropped file), refused; and
// to another application's scheme (a mailto: link), which goes to the scheme's handler when the
// person clicked, and nowhere otherwise.
gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& navigation = *static_cast<Navigation*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return navigation.popup && keep_popup_on_origin(navigation, web_view, WEBKIT_RESPONSE_POLICY_DECISION(decision));
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  const LinkTarget target = target_of(navigation, uri);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    if (target == LinkTarget::client) return FALSE;  // the create signal follows
    if (target != LinkTarget::refused) navigation.platform.open_outside(uri);
  } else {
    const Result<Url> url = Url::parse(uri);
    const bool refused = url && !may_navigate_to(*url);
    if (!refused && target != LinkTarget::system_handler) return FALSE;
    if (!refused && webkit_navigation_action_is_user_gesture(action)) navigation.platform.open_outside(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

WebKitWebView* pending_opener() { return opener_of_window_being_made; }

void connect_navigation(WebKitWebView* web_view, GtkPlatform& platform, ShellWindow& window) {
  auto* navigation = new Navigation{platform, window, window.origin()};
  if (WebKitWebView* opener = pending_opener()) {
    navigation->popup = true;
    navigation->origin = static_cast<Navigation*>(g_object_get_data(G_OBJECT(opener), kDataKey))->origin;
  }
  g_object_set_data_full(G_OBJECT(web_view), kDataKey, navigation,
                         [](gpointer data) { delete static_cast<Navigation*>(data); });
  g_signal_connect(web_view, "create", G_CALLBACK(&on_create), navigation);
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(&on_decide_policy), navigation);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Navigation*>(data)->shown = true;
  }), navigation);
}

}  // namespace virel::gtk
