#include "win32/recovery_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "core/base/url.h"
#include "core/policy/failure_page.h"
#include "win32/handle_win32.h"
#include "win32/language_win32.h"
#include "win32/text_win32.h"
#include "win32/webview2_events.h"

namespace virel::win32 {
namespace {

enum Choice { kWait = 101, kReload = 102 };

std::chrono::steady_clock::duration now() { return std::chrono::steady_clock::now().time_since_epoch(); }

UINT milliseconds(std::chrono::seconds delay) {
  return static_cast<UINT>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count());
}

// The timers of one LoadRecovery: its address names it, and the address + 1 names its second one
// (addresses of objects are even, so no other object's timer has that number).
UINT_PTR retry_timer_id(const void* self) { return reinterpret_cast<UINT_PTR>(self); }
UINT_PTR ask_timer_id(const void* self) { return reinterpret_cast<UINT_PTR>(self) + 1; }

// The objects alive on this (the only UI) thread: a timer's message that was already on its way
// when its object went finds none.
std::set<const void*>& alive() {
  static std::set<const void*> objects;
  return objects;
}

// The engine writes the address it navigates to in its own normal form: "https://host" is
// "https://host/" to it.
bool same_address(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const Result<Url> x = Url::parse(a);
  const Result<Url> y = Url::parse(b);
  if (!x || !y || !x->has_authority || !y->has_authority) return false;
  const auto path = [](const Url& url) { return url.path.empty() ? std::string("/") : url.path; };
  return x->scheme == y->scheme && x->userinfo == y->userinfo && x->host == y->host && x->port == y->port &&
         path(*x) == path(*y) && x->query == y->query;
}

// Our own words, always valid UTF-8.
std::wstring wide(std::string_view text) {
  auto converted = to_utf16(text);
  return converted ? std::move(*converted) : std::wstring();
}

template <class Args>
std::optional<UINT64> navigation_id(Args* args) {
  UINT64 id = 0;
  if (FAILED(args->get_NavigationId(&id))) return std::nullopt;
  return id;
}

// The renderer process that runs the frame `frame` (the main frame's id), from the engine's list.
std::optional<DWORD> renderer_of(ICoreWebView2ProcessExtendedInfoCollection* processes, UINT32 frame) {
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
    for (BOOL more = FALSE; SUCCEEDED(at->get_HasCurrent(&more)) && more; at->MoveNext(&more)) {
      ComPtr<ICoreWebView2FrameInfo> current;
      if (FAILED(at->GetCurrent(current.put())) || !current) break;
      UINT32 id = 0;
      INT32 pid = 0;
      if (auto with_id = current.query<ICoreWebView2FrameInfo2>(); with_id && SUCCEEDED(with_id->get_FrameId(&id)) &&
          id == frame && SUCCEEDED(info->get_ProcessId(&pid)) && pid > 0) {
        return static_cast<DWORD>(pid);
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<LoadFailure> navigation_failure(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status,
                                              bool start_page) {
  if (start_page && is_failed_status(http_status)) return LoadFailure{FailureKind::server_error, http_status};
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
      return LoadFailure{FailureKind::certificate};
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return LoadFailure{FailureKind::host_not_found};
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return LoadFailure{FailureKind::connection_refused};
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return LoadFailure{FailureKind::timed_out};
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED: return LoadFailure{FailureKind::offline};
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET: return LoadFailure{FailureKind::connection_reset};
    // The engine reports a page's own window.stop() as an aborted connection after the response.
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
      if (answered) return std::nullopt;
      return LoadFailure{FailureKind::connection_reset};
    // Stopped on purpose (a newer navigation, one cancelled here), or a login the engine asks for.
    case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
      return std::nullopt;
    case COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN:
      if (answered) return std::nullopt;
      return LoadFailure{FailureKind::other};
    default:  // an unreachable server, a broken answer or redirect, an unexpected error
      return LoadFailure{FailureKind::other};
  }
}

Result<std::unique_ptr<LoadRecovery>> LoadRecovery::attach(ShellWindow& shell_window, HWND window,
                                                           ComPtr<ICoreWebView2> webview, std::string start_address) {
  std::unique_ptr<LoadRecovery> made(new LoadRecovery(shell_window, window, std::move(webview), std::move(start_address)));
  if (auto listening = made->listen(); !listening) return listening.error();
  made->network_ = NetworkMonitor::start([self = made->self_] {
    if (*self != nullptr && (*self)->showing_) (*self)->retry_after(0, false);
  });
  return made;
}

LoadRecovery::LoadRecovery(ShellWindow& shell_window, HWND window, ComPtr<ICoreWebView2> webview,
                           std::string start_address)
    : shell_window_(shell_window),
      window_(window),
      webview_(std::move(webview)),
      start_address_(std::move(start_address)),
      self_(std::make_shared<LoadRecovery*>(this)) {
  alive().insert(this);
}

LoadRecovery::~LoadRecovery() {
  alive().erase(this);
  *self_ = nullptr;
  cancel_retry();
  if (ask_pending_) KillTimer(window_, ask_timer_id(this));
  dismiss_question();
}

Result<void> LoadRecovery::listen() {
  ICoreWebView2* webview = webview_.get();
  const char* navigations = "follow the web view's navigations";
  if (auto ok = listen_to<ICoreWebView2NavigationStartingEventHandler>(
          webview, &ICoreWebView2::add_NavigationStarting, self_, &LoadRecovery::navigation_starting, navigations);
      !ok) {
    return ok;
  }
  if (auto ok = listen_to<ICoreWebView2NavigationCompletedEventHandler>(
          webview, &ICoreWebView2::add_NavigationCompleted, self_, &LoadRecovery::navigation_completed, navigations);
      !ok) {
    return ok;
  }
  return listen_to<ICoreWebView2ProcessFailedEventHandler>(webview, &ICoreWebView2::add_ProcessFailed, self_,
                                                           &LoadRecovery::process_failed,
                                                           "follow the web view's processes");
}

// The Retry button's address is never opened. Only the failure page's own Retry retries, and it
// opens the address that failed, never one that a page names.
HRESULT LoadRecovery::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw = nullptr;
  const std::string uri = SUCCEEDED(args->get_Uri(&raw)) ? take_co_string(raw) : std::string();
  if (uri.starts_with(kRetryAddress)) {
    args->put_Cancel(TRUE);
    if (showing_) retry_after(0, false);  // from the event loop, not inside the engine's event
    return S_OK;
  }
  current_navigation_ = navigation_id(args);
  current_address_ = uri;
  // The engine starts the failure page's document after the call that asked for it, under an
  // address of no network scheme (its data or about:blank form); a page's own navigation in the
  // meantime is not ours.
  if (page_requested_ && (uri.empty() || uri.starts_with("data:") || uri.starts_with("about:"))) {
    page_requested_ = false;
    page_navigation_ = current_navigation_;
  }
  return S_OK;
}

HRESULT LoadRecovery::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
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
  if (ours) {
    // Our own page never fails on its own; if it does, showing it again would only loop.
    showing_ = success != FALSE;
    return S_OK;
  }
  const std::optional<LoadFailure> failure =
      navigation_failure(success != FALSE, status, http_status, same_address(current_address_, start_address_));
  if (failure) {
    const bool network = network_ == nullptr || network_->available();
    show(LoadFailure{seen_with_network(failure->kind, network), failure->http_status}, current_address_);
    return S_OK;
  }
  // Another page took the failure page's place (the history, a key, a link): nothing is retried.
  if (showing_ || retry_pending_) cancel_retry();
  showing_ = false;
  if (success) attempts_ = 0;
  // A page that loads answers again.
  dismiss_question();
  return S_OK;
}

void LoadRecovery::show(const LoadFailure& failure, std::string address) {
  cancel_retry();
  failure_ = failure;
  failed_address_ = std::move(address);
  showing_ = false;
  page_navigation_.reset();
  const auto html = to_utf16(failure_page_html(failure_, desktop_language()));
  // The page's document has an opaque origin (the engine's about:blank), which the command
  // protocol refuses: the failure page has no host rights.
  page_requested_ = html && SUCCEEDED(webview_->NavigateToString(html->c_str()));
  if (!page_requested_) std::fputs("virel: cannot show the failure page\n", stderr);
  schedule_retry();
}

void LoadRecovery::retry() {
  if (failed_address_.empty()) return;
  cancel_retry();
  if (auto address = to_utf16(failed_address_)) webview_->Navigate(address->c_str());
}

void LoadRecovery::reload(bool ignoring_cache) {
  if (showing_) return retry();
  if (!ignoring_cache) {
    webview_->Reload();
    return;
  }
  // The engine's reload without its cache is reached through its protocol of developer tools,
  // which needs no developer tools enabled.
  webview_->CallDevToolsProtocolMethod(L"Page.reload", L"{\"ignoreCache\":true}", nullptr);
}

std::string LoadRecovery::page_address() const {
  if (showing_ || page_requested_) return failed_address_;
  LPWSTR raw = nullptr;
  const std::string source = SUCCEEDED(webview_->get_Source(&raw)) ? take_co_string(raw) : std::string();
  return source.empty() ? start_address_ : source;
}

void LoadRecovery::schedule_retry() {
  const std::optional<std::chrono::seconds> delay = retry_delay(failure_.kind, attempts_);
  if (delay) retry_after(milliseconds(*delay), true);
}

void LoadRecovery::retry_after(UINT delay, bool automatic) {
  retry_counts_ = automatic;
  retry_pending_ = SetTimer(window_, retry_timer_id(this), delay, &LoadRecovery::on_retry_timer) != 0;
}

void LoadRecovery::cancel_retry() {
  if (retry_pending_) KillTimer(window_, retry_timer_id(this));
  retry_pending_ = false;
}

void CALLBACK LoadRecovery::on_retry_timer(HWND window, UINT, UINT_PTR id, DWORD) {
  KillTimer(window, id);
  if (!alive().contains(reinterpret_cast<const void*>(id))) return;
  auto* self = reinterpret_cast<LoadRecovery*>(id);
  self->retry_pending_ = false;
  if (self->retry_counts_) ++self->attempts_;
  self->retry();
}

HRESULT LoadRecovery::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: {
      // The engine is gone with every web view of it; this window cannot show a page again.
      int code = 0;
      if (auto more = ComPtr<ICoreWebView2ProcessFailedEventArgs>::share(args)
                          .query<ICoreWebView2ProcessFailedEventArgs2>()) {
        more->get_ExitCode(&code);
      }
      std::fprintf(stderr, "virel: the WebView2 browser process ended unexpectedly (exit code %d); the client ends\n",
                   code);
      std::fflush(stderr);
      shell_window_.shell().platform().quit_event_loop(kEngineEndedStatus);
      return S_OK;
    }
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      dismiss_question();
      // Ended on the person's answer: that is no crash, and the page comes back in a new one.
      if (std::exchange(ending_renderer_, false) || after_content_end(ends_, now()) == ContentEndAction::reload) {
        reload(false);
      } else {
        show(LoadFailure{FailureKind::content_crashed}, page_address());
      }
      return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // The engine repeats this every few seconds while the page does not answer.
      if (question_ != nullptr || ask_pending_) return S_OK;
      if (waited_at_ && now() - *waited_at_ < kUnresponsiveAskAgain) return S_OK;
      ask_later();
      return S_OK;
    default:
      // A frame's process (the engine shows its error in the frame), or a helper that the engine
      // starts again by itself.
      return S_OK;
  }
}

// Asked from the event loop, not from inside the engine's event.
void LoadRecovery::ask_later() {
  ask_pending_ = SetTimer(window_, ask_timer_id(this), 0, &LoadRecovery::on_ask_timer) != 0;
}

void CALLBACK LoadRecovery::on_ask_timer(HWND window, UINT, UINT_PTR id, DWORD) {
  KillTimer(window, id);
  if (!alive().contains(reinterpret_cast<const void*>(id - 1))) return;
  auto* self = reinterpret_cast<LoadRecovery*>(id - 1);
  self->ask_pending_ = false;
  self->ask();
}

// The question lives in ask()'s frame while the dialog is open; this object may go before it.
struct LoadRecovery::Question {
  HWND dialog = nullptr;
  bool stale = false;  // what it asked about is over: its answer is ignored
};

void LoadRecovery::ask() {
  LibraryHandle comctl32{LoadLibraryW(L"comctl32.dll")};
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  const auto task_dialog = system_function<TaskDialogIndirectFn>(comctl32.get(), "TaskDialogIndirect");
  if (task_dialog == nullptr) {
    std::fputs("virel: the page does not answer, and no task dialog can ask what to do (comctl32 6 is missing)\n",
               stderr);
    return;
  }
  const UnresponsiveQuestion words = unresponsive_question(desktop_language());
  const std::wstring title = wide(words.title);
  const std::wstring message = wide(words.message);
  const std::wstring wait = win32_mnemonic(words.wait);
  const std::wstring reload_label = win32_mnemonic(words.reload);
  const TASKDIALOG_BUTTON buttons[] = {{kWait, wait.c_str()}, {kReload, reload_label.c_str()}};
  Question question;
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = window_;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;  // Esc and the close box wait too
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszContent = message.c_str();
  config.cButtons = static_cast<UINT>(std::size(buttons));
  config.pButtons = buttons;
  config.nDefaultButton = kWait;  // waiting loses nothing
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&question);
  config.pfCallback = [](HWND dialog, UINT notification, WPARAM, LPARAM, LONG_PTR data) -> HRESULT {
    auto* asked = reinterpret_cast<Question*>(data);
    if (notification == TDN_CREATED) asked->dialog = dialog;
    if (notification == TDN_DESTROYED) asked->dialog = nullptr;
    return S_OK;
  };
  std::shared_ptr<LoadRecovery*> self = self_;
  question_ = &question;
  int chosen = 0;
  const HRESULT shown = task_dialog(&config, &chosen, nullptr, nullptr);
  if (*self == nullptr) return;  // the window went while the dialog was open
  question_ = nullptr;
  if (FAILED(shown)) {
    std::fprintf(stderr, "virel: cannot ask about the page that does not answer: %s\n", describe_hresult(shown).c_str());
    return;
  }
  if (question.stale) return;
  if (chosen == kReload) return end_renderer();
  waited_at_ = now();
}

// Where the runtime cannot name the renderer, the page is only reloaded, which the engine may hold
// back until the renderer answers.
void LoadRecovery::end_renderer() {
  auto with_frame = webview_.query<ICoreWebView2_20>();
  auto with_environment = webview_.query<ICoreWebView2_2>();
  ComPtr<ICoreWebView2Environment> environment;
  UINT32 frame = 0;
  if (!with_frame || !with_environment || FAILED(with_frame->get_FrameId(&frame)) || frame == 0 ||
      FAILED(with_environment->get_Environment(environment.put())) || !environment) {
    return reload(false);
  }
  auto processes = environment.query<ICoreWebView2Environment13>();
  if (!processes) return reload(false);
  std::shared_ptr<LoadRecovery*> self = self_;
  auto listed = make_handler<ICoreWebView2GetProcessExtendedInfosCompletedHandler>(
      [self, frame](HRESULT result, ICoreWebView2ProcessExtendedInfoCollection* list) -> HRESULT {
        if (*self != nullptr) (*self)->terminate(SUCCEEDED(result) && list != nullptr ? renderer_of(list, frame) : std::nullopt);
        return S_OK;
      });
  if (FAILED(processes->GetProcessExtendedInfos(listed.get()))) reload(false);
}

void LoadRecovery::terminate(std::optional<DWORD> process) {
  KernelHandle handle{process ? OpenProcess(PROCESS_TERMINATE, FALSE, *process) : nullptr};
  ending_renderer_ = handle && TerminateProcess(handle.get(), 1);
  if (!ending_renderer_) reload(false);
}

void LoadRecovery::dismiss_question() {
  if (question_ == nullptr) return;
  question_->stale = true;
  if (question_->dialog != nullptr) PostMessageW(question_->dialog, TDM_CLICK_BUTTON, kWait, 0);
}

}  // namespace virel::win32
