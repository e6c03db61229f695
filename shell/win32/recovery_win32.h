// A window's page recovery in the WebView2 adapter, translated into the core's PageRecovery
// (ShellWindow::recovery()): the web view's main-frame navigations and how they end, the download
// that one turns into, its processes' failures and the system's network. And the recovery's
// primitives that need the engine: the client's own page, and the end of the page's renderer.
//
// One WebViewRecovery belongs to each web view, made once its controller is ready:
//   auto recovery = WebViewRecovery::attach(shell_window, webview, [](const EngineEnd& end, int code) {...});
//   (*recovery)->show_page(html);   // WebView2Window::show_page()
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/policy/load_failure.h"
#include "core/policy/page_recovery.h"
#include "core/window/shell.h"
#include "win32/network_win32.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

// The core's kind of failure of a main-frame navigation that ended as the engine reports it;
// nothing when the document shown is the page's own (success, a status page of the server, a
// navigation cancelled or stopped on purpose, a login the engine asks for).
std::optional<FailureKind> navigation_failure(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status);

// What the window does once the engine's browser process has ended under it (the core decided it),
// from the event loop; `exit_code` is the process's.
using EngineEnded = std::function<void(const EngineEnd& end, int exit_code)>;

class WebViewRecovery {
 public:
  static Result<std::unique_ptr<WebViewRecovery>> attach(ShellWindow& window, ComPtr<ICoreWebView2> webview,
                                                         EngineEnded engine_ended);
  ~WebViewRecovery();
  WebViewRecovery(const WebViewRecovery&) = delete;
  WebViewRecovery& operator=(const WebViewRecovery&) = delete;

  // The primitives: the document of NavigateToString has the engine's opaque about:blank origin,
  // which the command protocol refuses.
  void show_page(const std::string& html);
  // Ends the page's renderer, found in the engine's list of processes by the main frame; where
  // the runtime cannot name it, the page is only reloaded, which the engine may hold back until
  // the renderer answers.
  void end_content_process();

 private:
  WebViewRecovery(ShellWindow& window, ComPtr<ICoreWebView2> webview, EngineEnded engine_ended);
  Result<void> listen();
  HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT download_starting(ICoreWebView2DownloadStartingEventArgs* args);
  HRESULT process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  std::optional<UINT32> main_frame() const;
  void terminate(std::optional<DWORD> process, const std::vector<UINT32>& frames);

  ShellWindow& window_;
  ComPtr<ICoreWebView2> webview_;
  EngineEnded engine_ended_;
  // Cleared when this object goes, so that an event of the engine arriving later does nothing.
  std::shared_ptr<WebViewRecovery*> self_;
  std::unique_ptr<NetworkMonitor> network_;  // none where the system keeps no network list

  bool page_requested_ = false;               // our page was asked for; its navigation has not started
  std::optional<UINT64> page_navigation_;     // our page's navigation
  std::optional<UINT64> current_navigation_;  // the last main-frame navigation that started
};

}  // namespace virel::win32
