// A web view's new windows and navigations, read into the core's window navigation
// (core/policy/window_navigation.h), which decides: NewWindowRequested (the engine's gesture flag on
// that request, the frame that asked, what window.open asked of the window's geometry), the main
// frame's NavigationStarting (the gesture flag and the request headers) and the frames'
// FrameNavigationStarting, the documents and titles of the page, and the person's presses in the
// web view (the engine's window does not show the client its keys). A popup is a web view made in
// its opener's environment and handed to the engine, which fills it (so that window.opener works)
// and which closes when its page calls window.close().
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/result.h"
#include "core/window/shell.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

// A page's request for a new window that the client opens: the engine waits (a deferral) until the
// new window's web view, made in the opener's environment, is handed to it. Whatever happens, the
// engine hears once: the web view, or no window at all.
class PendingNewWindow {
 public:
  PendingNewWindow(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args,
                   ComPtr<ICoreWebView2Deferral> deferral);
  PendingNewWindow(PendingNewWindow&& other) noexcept = default;
  PendingNewWindow& operator=(PendingNewWindow&& other) noexcept;
  ~PendingNewWindow() { refuse(); }

  ICoreWebView2Environment* environment() const { return environment_.get(); }
  // The engine loads the page into `webview`, which must not have been navigated. The engine
  // replaces the web view's contents then: what serves the page's requests is added after this.
  Result<void> hand_over(ICoreWebView2* webview);
  // No window opens, and the engine opens none of its own.
  void refuse();

 private:
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args_;
  ComPtr<ICoreWebView2Deferral> deferral_;
};

// While the shell makes the window of a new-window request, that request, once; nothing otherwise.
std::optional<PendingNewWindow> take_pending_new_window();

class NewWindows final {
 public:
  // Hears the new windows and navigations of `webview`, which belongs to `window` and `environment`.
  static Result<std::unique_ptr<NewWindows>> attach(ICoreWebView2* webview, ShellWindow& window,
                                                    ComPtr<ICoreWebView2Environment> environment);
  ~NewWindows();
  NewWindows(const NewWindows&) = delete;
  NewWindows& operator=(const NewWindows&) = delete;

  // A message of `window`, which holds the web view in `webview_area`: a press there is an input of
  // the person's.
  void observe(HWND window, const RECT& webview_area, UINT message, WPARAM wparam, LPARAM lparam);
  // The main frame's content changed to a new document (the engine's ContentLoading).
  void document_shown();

 private:
  NewWindows(ComPtr<ICoreWebView2> webview, ShellWindow& window, ComPtr<ICoreWebView2Environment> environment);
  Result<void> listen();
  HRESULT new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT title_changed(IUnknown* args);

  ComPtr<ICoreWebView2> webview_;
  ShellWindow& window_;
  ComPtr<ICoreWebView2Environment> environment_;
  std::shared_ptr<NewWindows*> self_;  // cleared when this goes: a late event of the engine does nothing
};

// The engine's request to close the window of `webview` (its page called window.close()) closes it,
// as its close button would. For windows the client opened for a page.
Result<void> close_on_request(ICoreWebView2* webview, std::function<void()> close);

}  // namespace virel::win32
