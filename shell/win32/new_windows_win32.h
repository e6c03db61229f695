// A web view's new-window requests (window.open, target=_blank, "open in new window"), decided by the
// core's new-window policy: pages of the window's own origin and local pages open in a secondary
// window of the client, which the engine fills (so that window.opener works) and which closes when
// its page calls window.close(); other web pages go to the default browser and other schemes to
// their handler, through the system's open action; the rest go nowhere. The window that asked is
// never navigated away by any of these.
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
class NewWindowRequest {
 public:
  NewWindowRequest(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args,
                   ComPtr<ICoreWebView2Deferral> deferral);
  NewWindowRequest(NewWindowRequest&& other) noexcept = default;
  NewWindowRequest& operator=(NewWindowRequest&& other) noexcept;
  ~NewWindowRequest() { refuse(); }

  ICoreWebView2Environment* environment() const { return environment_.get(); }
  // The engine loads the page into `webview`, which must not have been navigated.
  Result<void> hand_over(ICoreWebView2* webview);
  // No window opens, and the engine opens none of its own.
  void refuse();

 private:
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args_;
  ComPtr<ICoreWebView2Deferral> deferral_;
};

// While the shell makes the window of a new-window request, that request, once; nothing otherwise.
std::optional<NewWindowRequest> take_pending_new_window();

class NewWindows final {
 public:
  // Hears the new-window requests of `webview`, which belongs to `window` and `environment`.
  static Result<std::shared_ptr<NewWindows>> attach(ICoreWebView2* webview, ShellWindow& window,
                                                    ComPtr<ICoreWebView2Environment> environment);
  NewWindows(ShellWindow& window, ComPtr<ICoreWebView2Environment> environment);

 private:
  void take(ICoreWebView2NewWindowRequestedEventArgs* args);
  void open_in_client(ICoreWebView2NewWindowRequestedEventArgs* args, const std::string& address);

  ShellWindow& window_;
  ComPtr<ICoreWebView2Environment> environment_;
};

// The engine's request to close the window of `webview` (its page called window.close()) closes it,
// as its close button would. For windows the client opened for a page.
Result<void> close_on_request(ICoreWebView2* webview, std::function<void()> close);

}  // namespace virel::win32
