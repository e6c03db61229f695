/*
 * Turns web view events into questions for the window's navigation policy and carries its answers
 * back to the engine. For a new window, the event's arguments and deferral wait in a single slot
 * while the shell opens the window; the code building that window takes them from the slot and
 * hands over its web view, and a request left there is refused. Navigations are cancelled when the
 * policy says no. Handlers share a pointer that the destructor clears, so events arriving later do
 * not reach a destroyed object.
 */
#include "win32/new_windows_win32.h"

#include <objbase.h>

#include <string>

#include "win32/text_win32.h"
#include "win32/webview2_events.h"

namespace virel::win32 {
namespace {

constexpr UINT kPointerDown = 0x0246;  // WM_POINTERDOWN (Windows 8 and later): pen and touch

// Set only for the duration of one Shell::open_window() call on the loop's thread.
std::optional<PendingNewWindow>& pending_request() {
  static std::optional<PendingNewWindow> pending;
  return pending;
}

// Reads one request header. An absent header and one that cannot be read both give nothing, so
// callers cannot tell the two apart; a header present with an empty value still gives a string.
std::optional<std::string> header(ICoreWebView2NavigationStartingEventArgs* args, const wchar_t* name) {
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (FAILED(args->get_RequestHeaders(headers.put())) || !headers) return std::nullopt;
  BOOL contains = FALSE;
  if (FAILED(headers->Contains(name, &contains)) || !contains) return std::nullopt;
  LPWSTR value = nullptr;
  if (FAILED(headers->GetHeader(name, &value))) return std::nullopt;
  return take_co_string(value);
}

NavigationKind kind_of(ICoreWebView2NavigationStartingEventArgs* args) {
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  // The navigation kind is only on a later version of the arguments' interface. A runtime without
  // it reports every navigation as other, so reloads and history moves are then not told apart.
  auto with_kind = ComPtr<ICoreWebView2NavigationStartingEventArgs>::share(args).query<ICoreWebView2NavigationStartingEventArgs3>();
  if (!with_kind || FAILED(with_kind->get_NavigationKind(&kind))) return NavigationKind::other;
  if (kind == COREWEBVIEW2_NAVIGATION_KIND_RELOAD) return NavigationKind::reload;
  if (kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD) return NavigationKind::back_forward;
  return NavigationKind::other;
}

// What the engine says of a navigation as it starts; nothing when it cannot say where it goes.
std::optional<NavigationRequest> request_of(ICoreWebView2NavigationStartingEventArgs* args, bool main_frame) {
  LPWSTR uri = nullptr;
  BOOL user = FALSE;
  if (FAILED(args->get_Uri(&uri))) return std::nullopt;
  std::string address = take_co_string(uri);
  // An unreadable gesture flag counts as no gesture, so a failure here never credits the person
  // with a navigation.
  if (FAILED(args->get_IsUserInitiated(&user))) user = FALSE;
  return NavigationRequest{std::move(address), kind_of(args), user != FALSE, header(args, L"Referer"), main_frame};
}

// The frame that asked, where the runtime names it: the snapshot of its source at the request.
std::optional<std::string> requester_of(ICoreWebView2NewWindowRequestedEventArgs* args) {
  auto with_frame = ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::share(args).query<ICoreWebView2NewWindowRequestedEventArgs3>();
  ComPtr<ICoreWebView2FrameInfo> frame;
  if (!with_frame || FAILED(with_frame->get_OriginalSourceFrameInfo(frame.put())) || !frame) return std::nullopt;
  LPWSTR source = nullptr;
  if (FAILED(frame->get_Source(&source))) return std::nullopt;
  return take_co_string(source);
}

// Collects the size and position the page asked for. Each pair is filled in only when both of its
// values could be read, so a width never arrives without its height; whatever is missing keeps the
// default of PopupFeatures.
PopupFeatures features_of(ICoreWebView2NewWindowRequestedEventArgs* args) {
  PopupFeatures features;
  ComPtr<ICoreWebView2WindowFeatures> asked;
  if (FAILED(args->get_WindowFeatures(asked.put())) || !asked) return features;
  BOOL has = FALSE;
  UINT32 first = 0;
  UINT32 second = 0;
  if (SUCCEEDED(asked->get_HasSize(&has)) && has && SUCCEEDED(asked->get_Width(&first)) &&
      SUCCEEDED(asked->get_Height(&second))) {
    features.width = first;
    features.height = second;
  }
  if (SUCCEEDED(asked->get_HasPosition(&has)) && has && SUCCEEDED(asked->get_Left(&first)) &&
      SUCCEEDED(asked->get_Top(&second))) {
    features.left = first;
    features.top = second;
  }
  return features;
}

}  // namespace

PendingNewWindow::PendingNewWindow(ComPtr<ICoreWebView2Environment> environment,
                                   ComPtr<ICoreWebView2NewWindowRequestedEventArgs> args,
                                   ComPtr<ICoreWebView2Deferral> deferral)
    : environment_(std::move(environment)), args_(std::move(args)), deferral_(std::move(deferral)) {}

// The request held so far is refused before the other's is taken over. Otherwise its deferral
// would be dropped uncompleted, and the engine would go on waiting for an answer.
PendingNewWindow& PendingNewWindow::operator=(PendingNewWindow&& other) noexcept {
  refuse();
  environment_ = std::move(other.environment_);
  args_ = std::move(other.args_);
  deferral_ = std::move(other.deferral_);
  return *this;
}

// Success and failure both use up the request, so a second call returns an error. args_ marks a
// request still unanswered, and refuse() tests the same field, which makes the destructor do
// nothing after a successful handover.
Result<void> PendingNewWindow::hand_over(ICoreWebView2* webview) {
  if (!args_) return Error{"the new-window request was answered already"};
  const HRESULT handed = args_->put_NewWindow(webview);
  if (FAILED(handed)) {
    refuse();
    return Error{"cannot hand the new window to the engine: " + describe_hresult(handed)};
  }
  // The web view has to be set before the deferral completes, because completing it tells the
  // engine to act on the arguments as they stand.
  if (deferral_) deferral_->Complete();
  args_.reset();
  deferral_.reset();
  return {};
}

// Can be called repeatedly: after the first answer args_ is empty and the call returns at once.
// Marking the event handled without giving a web view is what stops the engine from opening its
// own window.
void PendingNewWindow::refuse() {
  if (!args_) return;
  args_->put_Handled(TRUE);
  if (deferral_) deferral_->Complete();
  args_.reset();
  deferral_.reset();
}

// Empties the slot as it takes the request, so the caller becomes the owner and must hand over a
// web view or let the request's destructor refuse it.
std::optional<PendingNewWindow> take_pending_new_window() { return std::exchange(pending_request(), std::nullopt); }

Result<std::unique_ptr<NewWindows>> NewWindows::attach(ICoreWebView2* webview, ShellWindow& window,
                                                       ComPtr<ICoreWebView2Environment> environment) {
  std::unique_ptr<NewWindows> windows(
      new NewWindows(ComPtr<ICoreWebView2>::share(webview), window, std::move(environment)));
  // When listening fails partway, the object is destroyed here, but handlers already added stay on
  // the web view. They find the cleared pointer, and a new-window request is still refused.
  if (auto listening = windows->listen(); !listening) return listening.error();
  return windows;
}

NewWindows::NewWindows(ComPtr<ICoreWebView2> webview, ShellWindow& window, ComPtr<ICoreWebView2Environment> environment)
    : webview_(std::move(webview)),
      window_(window),
      environment_(std::move(environment)),
      self_(std::make_shared<NewWindows*>(this)) {}

// Handlers are not removed from the web view; each holds its own share of this pointer's cell,
// which therefore outlives the object and reads as null from now on.
NewWindows::~NewWindows() { *self_ = nullptr; }

Result<void> NewWindows::listen() {
  ICoreWebView2* webview = webview_.get();
  std::shared_ptr<NewWindows*> self = self_;
  // Answered even once this is gone, so that the engine never opens a window of its own.
  auto requested = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
      [self](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
        if (*self != nullptr) return (*self)->new_window_requested(args);
        args->put_Handled(TRUE);
        return S_OK;
      });
  // The token is required by the call but not kept, since no handler is removed later; the title
  // event below reuses it.
  EventRegistrationToken token{};
  if (const HRESULT added = webview->add_NewWindowRequested(requested.get(), &token); FAILED(added)) {
    return Error{"cannot hear the web view's new-window requests: " + describe_hresult(added)};
  }
  if (auto ok = listen_to<ICoreWebView2NavigationStartingEventHandler>(
          webview, &ICoreWebView2::add_NavigationStarting, self_, &NewWindows::navigation_starting,
          "follow the web view's navigations");
      !ok) {
    return ok;
  }
  if (auto ok = listen_to<ICoreWebView2NavigationStartingEventHandler>(
          webview, &ICoreWebView2::add_FrameNavigationStarting, self_, &NewWindows::frame_navigation_starting,
          "follow the frames' navigations");
      !ok) {
    return ok;
  }
  // The title event has no arguments of its own.
  auto titled = make_handler<ICoreWebView2DocumentTitleChangedEventHandler>([self](ICoreWebView2*, IUnknown* args) {
    return *self != nullptr ? (*self)->title_changed(args) : S_OK;
  });
  if (const HRESULT added = webview->add_DocumentTitleChanged(titled.get(), &token); FAILED(added)) {
    return Error{"cannot follow the page's title: " + describe_hresult(added)};
  }
  return {};
}

// Every request is answered here: the engine never opens a window of its own, nor replaces the page
// that asked.
HRESULT NewWindows::new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_Uri(&uri)) || FAILED(args->get_IsUserInitiated(&user_initiated))) {
    // The address may have been read before the gesture flag failed, so it is freed here. If
    // reading the address failed, this is a null pointer, which CoTaskMemFree accepts.
    CoTaskMemFree(uri);
    args->put_Handled(TRUE);
    return S_OK;
  }
  const NewWindowRequest request{take_co_string(uri), user_initiated != FALSE, requester_of(args)};
  Shell& shell = window_.shell();
  const NewWindowAnswer answer = window_.navigation().new_window(request, [&](WindowRecord record) -> Result<ShellWindow*> {
    ComPtr<ICoreWebView2Deferral> deferral;
    // The deferral is taken before the window is opened, so the engine keeps the request open even
    // if the new web view is created only after this handler returns.
    if (const HRESULT got = args->GetDeferral(deferral.put()); FAILED(got)) {
      return Error{"the engine cannot wait for the window: " + describe_hresult(got)};
    }
    // The slot must be filled before open_window(), since the window being made looks there for
    // the request. It carries this window's environment because the popup's web view has to be
    // created in the same one.
    pending_request().emplace(environment_, ComPtr<ICoreWebView2NewWindowRequestedEventArgs>::share(args),
                              std::move(deferral));
    Result<ShellWindow*> opened = shell.open_window(std::move(record));
    pending_request().reset();  // refused, if no window took it
    return opened;
  });
  if (answer.outcome == NewWindowOutcome::popup) {
    // The arguments stay valid while this handler runs, even if the pending request has already
    // released its own reference.
    answer.popup->navigation().popup_ready(features_of(args));
  } else {
    // For outcomes other than a popup the engine must still be told that the request is dealt
    // with. Repeating this after refuse() changes nothing.
    args->put_Handled(TRUE);
  }
  return S_OK;
}

HRESULT NewWindows::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  const std::optional<NavigationRequest> request = request_of(args, true);
  if (!request) return S_OK;
  WindowNavigation& navigation = window_.navigation();
  // The engine says which frame navigates, so the main frame's load is decided as it starts.
  if (!navigation.navigation_asked(*request) ||
      !navigation.main_frame_loads({request->address, request->referrer, header(args, L"Sec-Fetch-Site")})) {
    args->put_Cancel(TRUE);
  }
  return S_OK;
}

HRESULT NewWindows::frame_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  const std::optional<NavigationRequest> request = request_of(args, false);
  // Frames are put to navigation_asked() alone; the main frame's load decision does not apply to
  // them.
  if (request && !window_.navigation().navigation_asked(*request)) args->put_Cancel(TRUE);
  return S_OK;
}

HRESULT NewWindows::title_changed(IUnknown*) {
  LPWSTR title = nullptr;
  if (SUCCEEDED(webview_->get_DocumentTitle(&title))) window_.navigation().title_changed(take_co_string(title));
  return S_OK;
}

// Reads the address from the web view at the time of the call, so call it once the new document is
// in place. If the read fails, the navigation policy is not told.
void NewWindows::document_shown() {
  LPWSTR source = nullptr;
  if (SUCCEEDED(webview_->get_Source(&source))) window_.navigation().document_shown(take_co_string(source));
}

// What the system tells the parent of the window the person pressed a mouse button, pen or touch
// in. A pointer's position comes in screen coordinates, a mouse button's in the window's.
void NewWindows::observe(HWND window, const RECT& webview_area, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PARENTNOTIFY) return;
  const UINT event = LOWORD(wparam);
  if (event != WM_LBUTTONDOWN && event != WM_RBUTTONDOWN && event != WM_MBUTTONDOWN && event != WM_XBUTTONDOWN &&
      event != kPointerDown) {
    return;
  }
  // Coordinates are signed 16-bit values, and a screen left of or above the primary one gives
  // negative ones. A low word of 0xFF9C is -100 through the cast to short, but would be 65436
  // without it.
  POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  if (event == kPointerDown) ScreenToClient(window, &at);
  // The engine ties its gesture flag to the frame the press went to: no frame need be named.
  if (PtInRect(&webview_area, at)) window_.navigation().person_acted(std::nullopt);
}

// The handler owns the callback and is not removed, so whatever close refers to must stay valid
// for as long as the web view can raise the event.
Result<void> close_on_request(ICoreWebView2* webview, std::function<void()> close) {
  auto handler = make_handler<ICoreWebView2WindowCloseRequestedEventHandler>(
      [close = std::move(close)](ICoreWebView2*, IUnknown*) -> HRESULT {
        close();
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT added = webview->add_WindowCloseRequested(handler.get(), &token); FAILED(added)) {
    return Error{"cannot hear the web view's requests to close: " + describe_hresult(added)};
  }
  return {};
}

}  // namespace virel::win32
