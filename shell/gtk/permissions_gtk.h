// A web view's permission requests (camera, microphone, screen, notifications, location and the
// engine's others): read from the engine, decided by the core's permission policy, and put to the
// person in a native dialog when the policy asks for it. Answers are remembered in the decisions
// file of the web view's data folder.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/window/shell_platform.h"

namespace virel::gtk {

// Turns on capture for the web view (media streams, WebRTC) and connects its permission requests;
// dialogs are transient for `window`.
void connect_permissions(WebKitWebView* web_view, GtkWindow* window, const EngineSetup& setup);

// Whether the engine's mock capture devices stand in for real ones. False in the client; test
// clients link a definition of their own that returns true.
bool use_mock_capture_devices();

}  // namespace virel::gtk
