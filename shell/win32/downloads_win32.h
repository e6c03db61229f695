// A web view's downloads on Windows: the engine's DownloadStarting and each download's state read
// into the window's download machine (core/policy/window_downloads.h), and the strip it shows, a
// child window along the bottom of the window that takes its room from the web view.
//
// The engine tells nothing of who started a download (no frame, no user gesture: see
// ICoreWebView2DownloadStartingEventArgs in WebView2.idl), so every download a page starts is
// asked about, naming no site. It writes into a file of its own and gives it the path the host set
// only when complete, replacing what stands there ("If the path points to an existing file, the
// file will be overwritten"): the path it is given is the core's "<name>.part", held by the
// client, and the core gives the final name. After FILE_TOO_SHORT and FILE_HASH_MISMATCH the
// engine restarts by itself; every other interruption ends the download, and the engine is told to
// drop what it wrote.
//
//   downloads_ = WebView2Downloads::attach(webview, hwnd, shell_window, [this] { fit_to_client(); },
//                                          [this] { controller_->MoveFocus(...); });
//   controller->put_Bounds(downloads_->place(client));
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "core/base/result.h"
#include "core/window/shell.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

class WebView2Downloads {
 public:
  // Takes `webview`'s downloads; the strip is a child of `window`. `relayout` runs when the strip
  // appears or goes, so that the web view's bounds follow; `focus_page` gives the web view the
  // keyboard focus back.
  static Result<std::unique_ptr<WebView2Downloads>> attach(ICoreWebView2* webview, HWND window,
                                                           ShellWindow& shell_window, std::function<void()> relayout,
                                                           std::function<void()> focus_page);
  ~WebView2Downloads();
  WebView2Downloads(const WebView2Downloads&) = delete;
  WebView2Downloads& operator=(const WebView2Downloads&) = delete;

  // The strip, as the window's primitives.
  void show_strip(const Strip& strip, StripAnswered answered);
  void hide_strip();
  // Lays the strip out along the bottom of `client` while it shows; the rest is the web view's.
  RECT place(const RECT& client);
  // The web view's part of the client area at the last place().
  RECT webview_area() const;

  class State;

 private:
  explicit WebView2Downloads(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace virel::win32
