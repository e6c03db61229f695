// A window's recovery in the WebView2 adapter from pages it cannot show, on the core's policies:
// a failed load (the engine's NavigationCompleted with its error status, or a server error on the
// start page) replaces the page with the core's failure page, which retries on the core's back-off
// with a timer of the window, at once when the system's network comes back, and on the person's
// Retry. A content process that ends reloads the page once and stops at the failure page when it
// ends again soon after; one that stops answering brings a native question (wait, or end its
// renderer and reload); a browser process that ends ends the client.
//
// One LoadRecovery belongs to each web view, made once its controller is ready:
//   auto recovery = LoadRecovery::attach(shell_window, hwnd, webview, start_address);
//   (*recovery)->reload(false);   // a reload key: on the failure page, the failed address again
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/policy/content_recovery.h"
#include "core/policy/load_failure.h"
#include "core/window/shell.h"
#include "win32/network_win32.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

// What a main-frame navigation that ended as the engine reports it means: nothing when the
// document shown is the page's own (success, a status page of the server other than a 5xx on the
// start page, a load cancelled or stopped on purpose, a login the engine asks for).
std::optional<LoadFailure> navigation_failure(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status,
                                              bool start_page);

// The exit status of a client whose engine's browser process ended under it: a failure at run
// time, neither success nor a failed setup (101).
inline constexpr int kEngineEndedStatus = 1;

class LoadRecovery {
 public:
  static Result<std::unique_ptr<LoadRecovery>> attach(ShellWindow& shell_window, HWND window,
                                                      ComPtr<ICoreWebView2> webview, std::string start_address);
  ~LoadRecovery();
  LoadRecovery(const LoadRecovery&) = delete;
  LoadRecovery& operator=(const LoadRecovery&) = delete;

  // Reloads the page; on the failure page, whose document is no page, opens the failed address.
  void reload(bool ignoring_cache);
  // Shows the failure page in place of `address`, which a retry opens again.
  void show(const LoadFailure& failure, std::string address);
  // Opens the failed address again now.
  void retry();

 private:
  LoadRecovery(ShellWindow& shell_window, HWND window, ComPtr<ICoreWebView2> webview, std::string start_address);
  Result<void> listen();
  HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  std::string page_address() const;
  void schedule_retry();
  void retry_after(UINT milliseconds, bool automatic);
  void cancel_retry();
  static void CALLBACK on_retry_timer(HWND window, UINT, UINT_PTR id, DWORD);
  // The question about a page that does not answer.
  void ask_later();
  static void CALLBACK on_ask_timer(HWND window, UINT, UINT_PTR id, DWORD);
  struct Question;
  void ask();
  void dismiss_question();
  // The answer Reload: the page's renderer, stuck, cannot load anything, so it is ended first;
  // the page is reloaded when the engine reports it gone.
  void end_renderer();
  void terminate(std::optional<DWORD> process);

  ShellWindow& shell_window_;
  HWND window_;
  ComPtr<ICoreWebView2> webview_;
  std::string start_address_;
  // Cleared when this object goes, so that an event of the engine arriving later does nothing.
  std::shared_ptr<LoadRecovery*> self_;
  std::unique_ptr<NetworkMonitor> network_;  // none where the system keeps no network list

  std::string failed_address_;
  LoadFailure failure_;
  unsigned attempts_ = 0;          // automatic retries since the last page that loaded
  bool retry_pending_ = false;     // the retry timer is set
  bool retry_counts_ = false;      // and it is an automatic retry, one step further on the back-off
  bool page_requested_ = false;    // the failure page was asked for; its navigation has not started
  std::optional<UINT64> page_navigation_;     // the failure page's navigation
  std::optional<UINT64> current_navigation_;  // the last main-frame navigation that started
  std::string current_address_;               // and its address
  bool showing_ = false;           // the document is the failure page

  ContentEnds ends_;
  bool ask_pending_ = false;       // the ask timer is set
  Question* question_ = nullptr;   // the question, while it is open
  bool ending_renderer_ = false;   // this object ended the renderer; its end is no crash
  std::optional<std::chrono::steady_clock::duration> waited_at_;  // the person chose to wait then
};

}  // namespace virel::win32
