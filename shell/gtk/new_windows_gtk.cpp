#include "gtk/new_windows_gtk.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"
#include "gtk/window_gtk.h"

namespace virel::gtk {
namespace {

// Set only for the duration of one Shell::open_window() call on the main thread.
WebKitWebView* opener_of_window_being_made = nullptr;

constexpr char kReportWorld[] = "virel-frames";
constexpr char kReportChannel[] = "virelFrame";

// Runs at the start of every document of every frame, in the client's own script world: the page's
// scripts share the DOM with it but none of its objects, so no page can change what it reports nor
// post on its channel. Only the engine's own events count (isTrusted); a held key repeats no input.
// A popup's web view runs the scripts of its opener's user content, so the reports of a window and
// of the popups opened from it come to that window's channel alike.
constexpr char kReportScript[] = R"JS((() => {
  const channel = window.webkit.messageHandlers.virelFrame;  // kReportChannel
  const acted = (event) => { if (event.isTrusted && !event.repeat) channel.postMessage('input ' + self.origin); };
  addEventListener('pointerdown', acted, true);
  addEventListener('keydown', acted, true);
})();)JS";

std::string address_of(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

std::optional<std::string> header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr;
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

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

NewWindowRequest new_window_request(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  return {address_of(request), webkit_navigation_action_is_user_gesture(action) != FALSE, header(request, "Referer")};
}

ShellWindow* window_of(GtkPlatform& platform, WebKitWebView* web_view) { return platform.window_for(web_view); }

// A document of about:blank (a popup's first, or one its opener writes into) has the origin of the
// document that made it, which its address does not say: the engine is asked, in the client's own
// script world, which the page cannot change. A popup waiting to show (`features`) shows once that
// is known, so that one written by a frame of another origin never shows.
void ask_document_origin(WebKitWebView* web_view, GtkPlatform& platform, std::optional<PopupFeatures> features = {}) {
  const char* uri = webkit_web_view_get_uri(web_view);
  ShellWindow* window = window_of(platform, web_view);
  if (window == nullptr) return;
  if (uri != nullptr && !g_str_has_prefix(uri, "about:")) {
    if (features) window->navigation().popup_ready(*features);
    return;
  }
  struct Asked {
    GtkPlatform& platform;
    std::optional<PopupFeatures> features;
  };
  webkit_web_view_evaluate_javascript(
      web_view, "self.origin", -1, kReportWorld, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Asked> asked{static_cast<Asked*>(data)};
        auto* view = WEBKIT_WEB_VIEW(source);
        const GObjectPtr<JSCValue> value{webkit_web_view_evaluate_javascript_finish(view, result, nullptr)};
        ShellWindow* window = window_of(asked->platform, view);
        if (window == nullptr) return;
        if (value && jsc_value_is_string(value.get())) {
          const GCharPtr origin{jsc_value_to_string(value.get())};
          window->navigation().document_origin(origin ? origin.get() : "null");
        }
        if (asked->features) window->navigation().popup_ready(*asked->features);
      },
      new Asked{platform, std::move(features)});
}

GtkWidget* on_create(WebKitWebView* web_view, WebKitNavigationAction* action, gpointer data) {
  auto& platform = *static_cast<GtkPlatform*>(data);
  ShellWindow* window = window_of(platform, web_view);
  if (window == nullptr) return nullptr;
  Shell& shell = window->shell();
  const NewWindowAnswer answer = window->navigation().new_window(new_window_request(action), [&](WindowRecord record) {
    opener_of_window_being_made = web_view;
    Result<ShellWindow*> opened = shell.open_window(std::move(record));
    opener_of_window_being_made = nullptr;
    return opened;
  });
  if (answer.outcome != NewWindowOutcome::popup) return nullptr;
  auto* native = dynamic_cast<WebViewWindow*>(answer.popup->native());
  if (native == nullptr || native->web_view() == nullptr) return nullptr;
  // Its page's window.close() closes it, as every window's does.
  return GTK_WIDGET(native->web_view());
}

// The popup's page has loaded far enough to be shown, with what window.open asked of its geometry.
// The engine leaves a side it was not asked at 0.
void on_ready_to_show(WebKitWebView* web_view, gpointer data) {
  GdkRectangle geometry{};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(web_view), &geometry);
  const auto asked = [](int value) { return value != 0 ? std::optional<double>(value) : std::nullopt; };
  ask_document_origin(web_view, *static_cast<GtkPlatform*>(data),
                      PopupFeatures{asked(geometry.x), asked(geometry.y), asked(geometry.width), asked(geometry.height)});
}

gboolean on_decide_policy(WebKitWebView* web_view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  ShellWindow* window = window_of(*static_cast<GtkPlatform*>(data), web_view);
  if (window == nullptr) return FALSE;
  WindowNavigation& navigation = window->navigation();
  bool go = true;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Only a response says which frame loads: the engine asks about navigations of every frame alike.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    go = navigation.main_frame_loads({address_of(request), header(request, "Referer"), header(request, "Sec-Fetch-Site")});
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const NewWindowRequest request = new_window_request(action);
    if (navigation.opens_popup(request)) return FALSE;  // the create signal follows, which opens it
    navigation.new_window(request, {});
    go = false;
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    go = navigation.navigation_asked({address_of(request), kind_of(webkit_navigation_action_get_navigation_type(action)),
                                      webkit_navigation_action_is_user_gesture(action) != FALSE,
                                      header(request, "Referer")});
  }
  if (go) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  ShellWindow* window = window_of(*static_cast<GtkPlatform*>(data), web_view);
  const char* uri = webkit_web_view_get_uri(web_view);
  if (window == nullptr) return;
  window->navigation().document_shown(uri != nullptr ? uri : "");
  ask_document_origin(web_view, *static_cast<GtkPlatform*>(data));
}

gboolean on_load_failed(WebKitWebView* web_view, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  if (ShellWindow* window = window_of(*static_cast<GtkPlatform*>(data), web_view)) window->navigation().load_ended();
  return FALSE;  // the load failures' own handler shows what went wrong
}

void on_title(WebKitWebView* web_view, GParamSpec*, gpointer data) {
  ShellWindow* window = window_of(*static_cast<GtkPlatform*>(data), web_view);
  const char* title = webkit_web_view_get_title(web_view);
  if (window != nullptr) window->navigation().title_changed(title != nullptr ? title : "");
}

// The web view a user content manager belongs to, by a weak reference: a report that comes after the
// view is gone goes nowhere.
struct ReportTarget {
  GtkPlatform& platform;
  GWeakRef view;
};

void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* target = static_cast<ReportTarget*>(data);
  GObjectPtr<GObject> view{static_cast<GObject*>(g_weak_ref_get(&target->view))};
  ShellWindow* window = view ? window_of(target->platform, WEBKIT_WEB_VIEW(view.get())) : nullptr;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (window == nullptr || !jsc_value_is_string(value)) return;
  const GCharPtr text{jsc_value_to_string(value)};
  const std::string_view report = text ? text.get() : "";
  constexpr std::string_view kInput = "input ";
  if (report.starts_with(kInput)) window->navigation().person_acted(std::string(report.substr(kInput.size())));
}

}  // namespace

WebKitWebView* pending_opener() { return opener_of_window_being_made; }

void report_frames(WebKitUserContentManager* content, GtkPlatform& platform, WebKitWebView* web_view) {
  WebKitUserScript* script = webkit_user_script_new_for_world(kReportScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kReportWorld,
                                                              nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, kReportChannel, kReportWorld)) {
    std::fprintf(stderr, "virel: the engine refused the client's frame reports; new windows will not open\n");
    return;
  }
  auto* target = new ReportTarget{platform, {}};
  g_weak_ref_init(&target->view, web_view);
  const std::string signal = std::string("script-message-received::") + kReportChannel;
  g_signal_connect_data(content, signal.c_str(), G_CALLBACK(&on_report), target,
                        [](gpointer data, GClosure*) {
                          auto* t = static_cast<ReportTarget*>(data);
                          g_weak_ref_clear(&t->view);
                          delete t;
                        },
                        GConnectFlags{});
}

void connect_new_windows(WebKitWebView* web_view, GtkPlatform& platform) {
  g_signal_connect(web_view, "create", G_CALLBACK(&on_create), &platform);
  g_signal_connect(web_view, "ready-to-show", G_CALLBACK(&on_ready_to_show), &platform);
  g_signal_connect(web_view, "decide-policy", G_CALLBACK(&on_decide_policy), &platform);
  g_signal_connect(web_view, "load-changed", G_CALLBACK(&on_load_changed), &platform);
  g_signal_connect(web_view, "load-failed", G_CALLBACK(&on_load_failed), &platform);
  g_signal_connect(web_view, "notify::title", G_CALLBACK(&on_title), &platform);
}

}  // namespace virel::gtk
