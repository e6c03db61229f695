#include "win32/recovery_win32.h"

#include <cstdio>
#include <set>
#include <utility>

#include "win32/handle_win32.h"
#include "win32/later_win32.h"
#include "win32/text_win32.h"
#include "win32/webview2_events.h"

namespace virel::win32 {
namespace {

template <class Args>
std::optional<UINT64> navigation_id(Args* args) {
  UINT64 id = 0;
  if (FAILED(args->get_NavigationId(&id))) return std::nullopt;
  return id;
}

// The main frames (of every web view of this thread) whose renderer the client ended: their
// renderer's end is no crash, in the window that asked and in any other that shared the process
// (a popup runs in its opener's renderer).
std::set<UINT32>& frames_ended_by_client() {
  static std::set<UINT32> frames;
  return frames;
}

struct Renderer {
  DWORD process = 0;
  std::vector<UINT32> frames;  // every frame it runs
};

// The renderer process that runs the frame `frame` (the main frame's id), from the engine's list.
std::optional<Renderer> renderer_of(ICoreWebView2ProcessExtendedInfoCollection* processes, UINT32 frame) {
  UINT32 count = 0;
  processes->get_Count(&count);
  for (UINT32 index = 0; index < count; ++index) {
    ComPtr<ICoreWebView2ProcessExtendedInfo> process;
    ComPtr<ICoreWebView2ProcessInfo> info;
    COREWEBVIEW2_PROCESS_KIND kind{};
    if (FAILED(processes->GetValueAtIndex(index, process.put())) || !process ||
        FAILED(process->get_ProcessInfo(info.put())) || !info || FAILED(info->get_Kind(&kind)) ||
        kind != COREWEBVIEW2_PROCESS_KIND_RENDERER) {
      continue;
    }
    ComPtr<ICoreWebView2FrameInfoCollection> frames;
    ComPtr<ICoreWebView2FrameInfoCollectionIterator> at;
    if (FAILED(process->get_AssociatedFrameInfos(frames.put())) || !frames || FAILED(frames->GetIterator(at.put())) ||
        !at) {
      continue;
    }
    Renderer renderer;
    bool runs_it = false;
    for (BOOL more = FALSE; SUCCEEDED(at->get_HasCurrent(&more)) && more; at->MoveNext(&more)) {
      ComPtr<ICoreWebView2FrameInfo> current;
      if (FAILED(at->GetCurrent(current.put())) || !current) break;
      UINT32 id = 0;
      if (auto with_id = current.query<ICoreWebView2FrameInfo2>(); with_id && SUCCEEDED(with_id->get_FrameId(&id))) {
        renderer.frames.push_back(id);
        runs_it = runs_it || id == frame;
      }
    }
    INT32 pid = 0;
    if (runs_it && SUCCEEDED(info->get_ProcessId(&pid)) && pid > 0) {
      renderer.process = static_cast<DWORD>(pid);
      return renderer;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<FailureKind> navigation_failure(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  if (success) return std::nullopt;
  // A response came: its document is the server's (a 404 page stays the application's), unless
  // the connection broke off during it.
  const bool answered = http_status != 0;
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
      return FailureKind::certificate;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return FailureKind::host_not_found;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return FailureKind::connection_refused;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return FailureKind::timed_out;
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED: return FailureKind::offline;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET: return FailureKind::connection_reset;
    // The engine reports a page's own window.stop() as an aborted connection after the response,
    // and a navigation that became a download as one before any (the download tells which).
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
      if (answered) return std::nullopt;
      return FailureKind::connection_reset;
    // Stopped on purpose (a newer navigation, one cancelled here), or a login the engine asks for.
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
      return std::nullopt;
    case COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN:
      if (answered) return std::nullopt;
      return FailureKind::other;
    default:  // an unreachable server, a broken answer or redirect, an unexpected error
      return FailureKind::other;
  }
}

Result<std::unique_ptr<WebViewRecovery>> WebViewRecovery::attach(ShellWindow& window, ComPtr<ICoreWebView2> webview,
                                                                 EngineEnded engine_ended) {
  std::unique_ptr<WebViewRecovery> made(new WebViewRecovery(window, std::move(webview), std::move(engine_ended)));
  if (auto listening = made->listen(); !listening) return listening.error();
  made->network_ = NetworkMonitor::start([self = made->self_] {
    if (*self != nullptr) (*self)->window_.recovery().network_changed(true);
  });
  return made;
}

WebViewRecovery::WebViewRecovery(ShellWindow& window, ComPtr<ICoreWebView2> webview, EngineEnded engine_ended)
    : window_(window),
      webview_(std::move(webview)),
      engine_ended_(std::move(engine_ended)),
      self_(std::make_shared<WebViewRecovery*>(this)) {}

WebViewRecovery::~WebViewRecovery() { *self_ = nullptr; }

Result<void> WebViewRecovery::listen() {
  ICoreWebView2* webview = webview_.get();
  const char* navigations = "follow the web view's navigations";
  if (auto ok = listen_to<ICoreWebView2NavigationStartingEventHandler>(
          webview, &ICoreWebView2::add_NavigationStarting, self_, &WebViewRecovery::navigation_starting, navigations);
      !ok) {
    return ok;
  }
  if (auto ok = listen_to<ICoreWebView2NavigationCompletedEventHandler>(
          webview, &ICoreWebView2::add_NavigationCompleted, self_, &WebViewRecovery::navigation_completed,
          navigations);
      !ok) {
    return ok;
  }
  // Runtimes without downloads of their own turn no navigation into one.
  if (auto with_downloads = webview_.query<ICoreWebView2_4>()) {
    if (auto ok = listen_to<ICoreWebView2DownloadStartingEventHandler>(
            with_downloads.get(), &ICoreWebView2_4::add_DownloadStarting, self_, &WebViewRecovery::download_starting,
            navigations);
        !ok) {
      return ok;
    }
  }
  return listen_to<ICoreWebView2ProcessFailedEventHandler>(webview, &ICoreWebView2::add_ProcessFailed, self_,
                                                           &WebViewRecovery::process_failed,
                                                           "follow the web view's processes");
}

HRESULT WebViewRecovery::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  const std::string uri = SUCCEEDED(args->get_Uri(&raw)) ? take_co_string(raw) : std::string();
  PageRecovery& recovery = window_.recovery();
  if (recovery.navigation_requested(uri)) {
    args->put_Cancel(TRUE);  // the Retry address is never fetched
    return S_OK;
  }
  current_navigation_ = navigation_id(args);
  BOOL redirected = FALSE;
  if (SUCCEEDED(args->get_IsRedirected(&redirected)) && redirected) {
    recovery.load_redirected(uri);
    return S_OK;
  }
  // The engine starts our page's document after the call that asked for it, under an address of
  // no network scheme (its data or about:blank form); a page's own navigation in the meantime is
  // not ours.
  const bool ours = page_requested_ && (uri.empty() || uri.starts_with("data:") || uri.starts_with("about:"));
  if (ours) {
    page_requested_ = false;
    page_navigation_ = current_navigation_;
  }
  recovery.load_started(uri, ours);
  return S_OK;
}

HRESULT WebViewRecovery::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  const std::optional<UINT64> id = navigation_id(args);
  // An old navigation that ends after a newer one started says nothing about the document.
  if (id && current_navigation_ && *id != *current_navigation_) return S_OK;
  const bool ours = id && page_navigation_ && *id == *page_navigation_;
  BOOL success = FALSE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  int http_status = 0;
  args->get_IsSuccess(&success);
  args->get_WebErrorStatus(&status);
  if (auto with_status = ComPtr<ICoreWebView2NavigationCompletedEventArgs>::share(args)
                             .query<ICoreWebView2NavigationCompletedEventArgs2>()) {
    with_status->get_HttpStatusCode(&http_status);
  }
  PageRecovery& recovery = window_.recovery();
  if (http_status != 0) recovery.load_answered(http_status);
  if (!success) {
    recovery.load_failed(navigation_failure(false, status, http_status), network_ == nullptr || network_->available());
    return S_OK;
  }
  LPWSTR raw = nullptr;
  recovery.load_committed(SUCCEEDED(webview_->get_Source(&raw)) ? take_co_string(raw) : std::string(), ours);
  recovery.load_finished();
  return S_OK;
}

HRESULT WebViewRecovery::download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  ComPtr<ICoreWebView2DownloadOperation> download;
  LPWSTR raw = nullptr;
  if (SUCCEEDED(args->get_DownloadOperation(download.put())) && download && SUCCEEDED(download->get_Uri(&raw))) {
    window_.recovery().load_became_download(take_co_string(raw));
  }
  return S_OK;
}

std::optional<UINT32> WebViewRecovery::main_frame() const {
  UINT32 frame = 0;
  const auto with_frame = webview_.query<ICoreWebView2_20>();
  if (!with_frame || FAILED(with_frame->get_FrameId(&frame)) || frame == 0) return std::nullopt;
  return frame;
}

HRESULT WebViewRecovery::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: {
      // Every web view of the engine is closed with it; the window makes its own again.
      int code = 0;
      if (auto more = ComPtr<ICoreWebView2ProcessFailedEventArgs>::share(args)
                          .query<ICoreWebView2ProcessFailedEventArgs2>()) {
        more->get_ExitCode(&code);
      }
      const EngineEnd end = window_.recovery().engine_ended();
      // From the event loop: the window replaces this object and the web view whose event this is.
      run_later([self = self_, end, code, ended = engine_ended_] {
        if (*self != nullptr) ended(end, code);
      });
      return S_OK;
    }
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED: {
      const std::optional<UINT32> frame = main_frame();
      const bool by_client = frame && frames_ended_by_client().erase(*frame) > 0;
      window_.recovery().content_process_ended(by_client);
      return S_OK;
    }
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // The engine repeats this every few seconds while the page does not answer.
      window_.recovery().unresponsive(Unresponsive::repeated);
      return S_OK;
    default:
      // A frame's process (the engine shows its error in the frame), or a helper that the engine
      // starts again by itself.
      return S_OK;
  }
}

void WebViewRecovery::show_page(const std::string& html) {
  const auto wide = to_utf16(html);
  page_requested_ = wide && SUCCEEDED(webview_->NavigateToString(wide->c_str()));
  if (!page_requested_) std::fputs("virel: cannot show the failure page\n", stderr);
}

void WebViewRecovery::end_content_process() {
  const std::optional<UINT32> frame = main_frame();
  auto with_environment = webview_.query<ICoreWebView2_2>();
  ComPtr<ICoreWebView2Environment> environment;
  if (!frame || !with_environment || FAILED(with_environment->get_Environment(environment.put())) || !environment) {
    return terminate(std::nullopt, {});
  }
  auto processes = environment.query<ICoreWebView2Environment13>();
  if (!processes) return terminate(std::nullopt, {});
  auto listed = make_handler<ICoreWebView2GetProcessExtendedInfosCompletedHandler>(
      [self = self_, frame](HRESULT result, ICoreWebView2ProcessExtendedInfoCollection* list) -> HRESULT {
        if (*self == nullptr) return S_OK;
        const std::optional<Renderer> renderer =
            SUCCEEDED(result) && list != nullptr ? renderer_of(list, *frame) : std::nullopt;
        (*self)->terminate(renderer ? std::optional<DWORD>(renderer->process) : std::nullopt,
                           renderer ? renderer->frames : std::vector<UINT32>{});
        return S_OK;
      });
  if (FAILED(processes->GetProcessExtendedInfos(listed.get()))) terminate(std::nullopt, {});
}

void WebViewRecovery::terminate(std::optional<DWORD> process, const std::vector<UINT32>& frames) {
  KernelHandle handle{process ? OpenProcess(PROCESS_TERMINATE, FALSE, *process) : nullptr};
  if (handle) frames_ended_by_client().insert(frames.begin(), frames.end());
  if (handle && TerminateProcess(handle.get(), 1)) return;
  for (const UINT32 frame : frames) frames_ended_by_client().erase(frame);
  webview_->Reload();
}

}  // namespace virel::win32
