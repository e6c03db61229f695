// A web view's downloads on Windows, written where the core's download policy says: into the
// Downloads known folder under a safe, unique name, after the person's answer when no click of
// theirs started it. The engine's own download UI stays hidden; a strip at the bottom of the window
// shows the question, the progress and the end, and the web view gives it the room.
//
// The engine writes the file itself. Its SDK documents no partial file: the host names the final
// path and the engine writes there. So the name is never claimed on disk; it is held in memory for
// as long as the download runs, and a download that ends interrupted has whatever stands under its
// name deleted, so that a failed download never looks finished.
//
//   downloads_ = WebView2Downloads::attach(webview, hwnd, platform, [this] { fit_to_client(); });
//   controller->put_Bounds(downloads_->place(client));
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "core/base/result.h"
#include "core/window/shell_platform.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

class WebView2Downloads {
 public:
  // Takes `webview`'s downloads; the strip is a child of `window`. `relayout` runs when the strip
  // appears or goes, so that the web view's bounds follow.
  static Result<std::unique_ptr<WebView2Downloads>> attach(ICoreWebView2* webview, HWND window,
                                                           const ShellPlatform& platform,
                                                           std::function<void()> relayout);
  // Questions still open are answered Cancel; downloads under way go on without the strip.
  ~WebView2Downloads();
  WebView2Downloads(const WebView2Downloads&) = delete;
  WebView2Downloads& operator=(const WebView2Downloads&) = delete;

  // Lays the strip out along the bottom of `client` while it shows; the rest is the web view's.
  RECT place(const RECT& client);
  // The web view's part of the client area at the last place().
  RECT webview_area() const;
  // A message of the window: a press of a mouse button, pen or finger in the web view is the
  // person's input.
  void observe(UINT message, WPARAM wparam, LPARAM lparam);

  class State;

 private:
  WebView2Downloads(std::shared_ptr<State> state, HWND window) : state_(std::move(state)), window_(window) {}
  std::shared_ptr<State> state_;
  HWND window_;
};

}  // namespace virel::win32
