#include "gtk/permissions_gtk.h"

#include <memory>
#include <optional>
#include <string>

#include "core/policy/permission_requests.h"
#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"

namespace virel::gtk {
namespace {

PermissionRequest asking(Asker asker, SitePermission kind) { return {{}, asker, {kind}}; }

// What the engine asks for, in the core's terms, but for the address.
std::optional<PermissionRequest> request_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return asking(Asker::named, SitePermission::screen);
    PermissionRequest asked;
    if (webkit_user_media_permission_is_for_video_device(media)) asked.kinds.push_back(SitePermission::camera);
    if (webkit_user_media_permission_is_for_audio_device(media)) asked.kinds.push_back(SitePermission::microphone);
    return asked;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionRequest{{}, Asker::named, {}, true};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return asking(Asker::named, SitePermission::notifications);
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return asking(Asker::named, SitePermission::geolocation);
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return asking(Asker::unknown, SitePermission::pointer_lock);
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return asking(Asker::unknown, SitePermission::media_keys);
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return asking(Asker::unknown, SitePermission::clipboard);
  // Storage access (see the header), installing media plugins, and kinds this client does not know
  // are refused.
  return std::nullopt;
}

// A query's kind is asked of the engine by the standard's name, which is the decisions file's.
Asker query_asker(SitePermission kind) {
  switch (kind) {
    case SitePermission::camera:
    case SitePermission::microphone:
    case SitePermission::geolocation: return Asker::named;
    default: return Asker::unknown;
  }
}

WebKitPermissionState engine_state(PermissionState state) {
  switch (state) {
    case PermissionState::granted: return WEBKIT_PERMISSION_STATE_GRANTED;
    case PermissionState::denied: return WEBKIT_PERMISSION_STATE_DENIED;
    case PermissionState::prompt: break;
  }
  return WEBKIT_PERMISSION_STATE_PROMPT;
}

gboolean on_permission_request(WebKitWebView* web_view, WebKitPermissionRequest* request, gpointer data) {
  ShellWindow* window = static_cast<GtkPlatform*>(data)->window_for(web_view);
  std::optional<PermissionRequest> asked = request_of(request);
  if (window == nullptr || !asked) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const char* page = webkit_web_view_get_uri(web_view);
  asked->address = page != nullptr ? page : "";
  std::shared_ptr<WebKitPermissionRequest> held(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), GObjectUnref());
  window->permissions().request(std::move(*asked), [held](bool allowed) {
    if (allowed) {
      webkit_permission_request_allow(held.get());
    } else {
      webkit_permission_request_deny(held.get());
    }
  });
  return TRUE;
}

// Names this client does not know are the engine's to answer.
gboolean on_query_permission_state(WebKitWebView* web_view, WebKitPermissionStateQuery* query, gpointer data) {
  ShellWindow* window = static_cast<GtkPlatform*>(data)->window_for(web_view);
  const std::optional<SitePermission> kind = permission_kind_named(webkit_permission_state_query_get_name(query));
  if (window == nullptr || !kind) return FALSE;
  const GCharPtr origin{webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query))};
  const PermissionState state = window->permissions().query(origin ? origin.get() : "", query_asker(*kind), *kind);
  webkit_permission_state_query_finish(query, engine_state(state));
  return TRUE;
}

}  // namespace

void connect_permissions(WebKitWebView* web_view, GtkPlatform& platform) {
  WebKitSettings* settings = webkit_web_view_get_settings(web_view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Changes nothing a page sees in an engine built without WebRTC, as Debian 12's is; an engine
  // built with it gives pages peer connections at once.
  webkit_settings_set_enable_webrtc(settings, TRUE);
  if (use_mock_capture_devices()) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  g_signal_connect(web_view, "permission-request", G_CALLBACK(&on_permission_request), &platform);
  g_signal_connect(web_view, "query-permission-state", G_CALLBACK(&on_query_permission_state), &platform);
}

}  // namespace virel::gtk
