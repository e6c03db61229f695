// A web view's permission requests (camera, microphone, screen, notifications, location and the
// engine's others) and permission queries (navigator.permissions.query), read from the engine into
// the core's neutral requests, which the window's PermissionRequests decides, asks and remembers;
// its answers go back to the engine.
//
// WebKitGTK names no requesting frame: a request carries only its web view, whose address is the
// top page's, and a query's security origin is the top page's even when a frame of another origin
// asks. How far that address speaks for the asker follows from what the engine itself lets frames
// do (Asker in core/policy/permission_requests.h):
//   - the camera, the microphone, the screen, the location and the capture devices' names: a frame
//     of another origin asks only when the page delegated the feature to it (the iframe's `allow`);
//     any other such frame is refused by the engine, which answers its queries "denied" unasked;
//   - notifications: the engine refuses a request from a frame of another origin itself, but passes
//     on every frame's query;
//   - pointer lock, reading the clipboard and protected media keys: any frame may ask.
// A request for its cookies from a frame of another site (storage access) names that site's
// domain, not an origin, and is refused: the question would name a site the person cannot check.
#pragma once

#include <webkit2/webkit2.h>

namespace virel::gtk {

class GtkPlatform;

// Turns on capture for the web view (media streams) and hands its permission requests and queries
// to the window the platform knows it by. It asks for peer connections too, which Debian 12's
// engine is built without: pages there get no RTCPeerConnection (see the README, "Video and live
// calls").
void connect_permissions(WebKitWebView* web_view, GtkPlatform& platform);

// Whether the engine's mock capture devices stand in for real ones. False in the client; test
// clients link a definition of their own that returns true.
bool use_mock_capture_devices();

}  // namespace virel::gtk
