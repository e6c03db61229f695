// A web view's permission requests on Windows: the engine's PermissionRequested event (camera,
// microphone, location, notifications, the clipboard and its other kinds) and its
// ScreenCaptureStarting event (sharing the screen, raised for the page and each of its frames before
// the engine's own picker), read into the core's neutral requests, which the window's
// PermissionRequests decides, asks and remembers. Its answer becomes the event's state, or, for a
// capture refused, the capture's cancellation; an allowed capture goes on to the engine's picker.
//
// The engine names the requesting frame: a PermissionRequested's Uri is the origin of the content
// that asks, and a capture's OriginalSourceFrameInfo the frame that called getDisplayMedia(). It
// answers navigator.permissions.query() itself, without an event. It is told to keep no answers of
// its own (SavesInProfile), so that the decisions file is the only memory.
//
// An answer that does not come at once (a question) is waited for with the event's deferral: the
// engine allows no modal loop inside its callbacks, and the question is shown from the event loop.
#pragma once

#include <memory>

#include "core/base/result.h"
#include "core/window/shell.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

class PermissionEvents final {
 public:
  // Hears the requests of `webview` for `window`, until this object goes.
  static Result<std::unique_ptr<PermissionEvents>> attach(ICoreWebView2* webview, ShellWindow& window);
  // Later events of the web view are refused.
  ~PermissionEvents();
  PermissionEvents(const PermissionEvents&) = delete;
  PermissionEvents& operator=(const PermissionEvents&) = delete;

 private:
  explicit PermissionEvents(ShellWindow& window) : window_(std::make_shared<ShellWindow*>(&window)) {}
  Result<void> hear_screen_captures(ICoreWebView2* webview);

  std::shared_ptr<ShellWindow*> window_;  // cleared when this goes
};

}  // namespace virel::win32
