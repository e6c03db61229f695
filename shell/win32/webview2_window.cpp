#include "win32/webview2_window.h"

#include <cstdio>
#include <map>
#include <vector>
#include <utility>

#include "core/window/devtools_policy.h"
#include "win32/dpi_win32.h"
#include "win32/text_win32.h"
#include "win32/webview2_drops.h"
#include "win32/webview2_options.h"
#include "win32/webview2_requests.h"

namespace virel::win32 {
namespace {

Result<void> check(HRESULT result, const char* what) {
  if (SUCCEEDED(result)) return {};
  return Error{std::string("cannot ") + what + ": " + describe_hresult(result)};
}

// The host's filter pattern: the origin and every path under it. The engine matches patterns as
// wildcards, so this is a first cut only; answer_web_resource_request() decides exactly.
std::wstring filter_for(const AssetOrigin& origin) { return *to_utf16(origin.serialize() + "/*"); }

// The web views of each profile (by data folder) that can filter by the request's source, in the
// order they were made: the first answers the profile's workers.
std::map<std::wstring, std::vector<WebView2Window*>>& profile_web_views() {
  static std::map<std::wstring, std::vector<WebView2Window*>> views;
  return views;
}

constexpr auto kWorkerKinds = static_cast<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(
    static_cast<unsigned>(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER) |
    static_cast<unsigned>(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER));

}  // namespace

Result<std::unique_ptr<WebView2Window>> WebView2Window::create(ShellWindow& shell_window,
                                                               std::unique_ptr<Win32Window> window,
                                                               WebView2Setup setup) {
  std::unique_ptr<WebView2Window> made(new WebView2Window(shell_window, std::move(window), setup));
  if (auto started = made->start(); !started) return started.error();
  return made;
}

WebView2Window::WebView2Window(ShellWindow& shell_window, std::unique_ptr<Win32Window> window, WebView2Setup& setup)
    : shell_window_(shell_window),
      window_(std::move(window)),
      bridge_script_(setup.engine.bridge_script),
      start_address_(setup.window.start_address),
      create_environment_(setup.create_environment),
      data_folder_(setup.data_folder),
      failed_(std::move(setup.failed)),
      self_(std::make_shared<WebView2Window*>(this)),
      menus_(window_->handle()),
      questions_(window_->handle()) {
  if (data_folder_) profile_ = data_folder_->wstring();
}

WebView2Window::~WebView2Window() {
  *self_ = nullptr;
  window_->set_message_observer(nullptr);
  if (controller_) controller_->Close();
  leave_profile();
}

// The engine's answer to one asynchronous step: `next` with what it made, or the failure. Nothing
// once this window is gone.
template <class Handler, class Made>
ComPtr<Handler> WebView2Window::on_completion(const char* what, Result<void> (WebView2Window::*next)(Made*)) {
  return make_handler<Handler>([self = self_, what, next](HRESULT result, Made* made) -> HRESULT {
    if (*self == nullptr) return S_OK;
    auto ready = SUCCEEDED(result) && made != nullptr
                     ? ((*self)->*next)(made)
                     : Result<void>(Error{std::string("cannot create the ") + what + ": " + describe_hresult(result)});
    if (!ready) (*self)->fail(ready.error().message);
    return S_OK;
  });
}

Result<void> WebView2Window::start() {
  window_->set_message_observer([this](UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) menus_.command(wparam, lparam);
    observe(message, wparam, lparam);
  });
  window_->set_close_handler([this] { shell_window_.closing().close_requested(); });
  // A window for a page's new-window request shares its opener's environment.
  opened_for_ = take_pending_new_window();
  opened_by_page_ = opened_for_.has_value();
  if (opened_for_) return environment_ready(opened_for_->environment());
  return create_environment();
}

Result<void> WebView2Window::create_environment() {
  auto arguments = to_utf16(shell_window_.record().additional_browser_args.value_or(""));
  if (!arguments) return arguments.error();
  auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(*arguments)));
  const std::wstring data_folder = data_folder_ ? data_folder_->wstring() : std::wstring();

  auto created = on_completion<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      "WebView2 environment", &WebView2Window::environment_ready);
  return check(create_environment_(nullptr, data_folder.empty() ? nullptr : data_folder.c_str(), options.get(),
                                   created.get()),
               "create the WebView2 environment");
}

Result<void> WebView2Window::environment_ready(ICoreWebView2Environment* environment) {
  environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
  auto created = on_completion<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      "WebView2 controller", &WebView2Window::controller_ready);
  if (!shell_window_.navigation().private_profile()) {
    return check(environment->CreateCoreWebView2Controller(window_->handle(), created.get()),
                 "create the WebView2 controller");
  }
  // The engine's InPrivate mode: the profile's data stays in memory and goes with the controller.
  // A popup is made with the same options, as the engine wants its opener's profile for it.
  auto with_options = environment_.query<ICoreWebView2Environment10>();
  if (!with_options) return Error{"this WebView2 runtime cannot open a private window (incognito): it has no InPrivate mode"};
  ComPtr<ICoreWebView2ControllerOptions> options;
  if (auto made = check(with_options->CreateCoreWebView2ControllerOptions(options.put()), "make the controller's options");
      !made) {
    return made;
  }
  if (auto set = check(options->put_IsInPrivateModeEnabled(TRUE), "open a private window"); !set) return set;
  return check(with_options->CreateCoreWebView2ControllerWithOptions(window_->handle(), options.get(), created.get()),
               "create the WebView2 controller");
}

Result<void> WebView2Window::controller_ready(ICoreWebView2Controller* controller) {
  controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
  if (auto got = check(controller->get_CoreWebView2(webview_.put()), "reach the web view"); !got) return got;
  if (auto configured = configure_settings(); !configured) return configured;
  // A popup's web view has its contents replaced when it is handed to the engine, with whatever
  // served requests before: it serves them once handed over (start_when_bridged).
  if (!opened_by_page_) {
    if (auto served = serve_our_hosts(); !served) return served;
  }
  if (auto followed = follow_messages(); !followed) return followed;

  if (auto followed = follow_pages(); !followed) return followed;
  if (auto followed = follow_requests(); !followed) return followed;
  if (auto kept = keep_pages_from_files(controller, webview_.get()); !kept) return kept;
  auto downloads = WebView2Downloads::attach(
      webview_.get(), window_->handle(), shell_window_, [this] { fit_to_client(); },
      [this] { controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); });
  if (!downloads) return downloads.error();
  downloads_ = std::move(*downloads);
  std::shared_ptr<WebView2Window*> self = self_;
  auto recovery = WebViewRecovery::attach(shell_window_, webview_, [self](const EngineEnd& end, int exit_code) {
    if (*self != nullptr) (*self)->engine_ended(end, exit_code);
  });
  if (!recovery) return recovery.error();
  recovery_ = std::move(*recovery);
  const WindowRecord& record = shell_window_.record();
  auto keys = WindowKeys::attach(controller_, webview_, shell_window_, menus_, devtools_allowed(record));
  if (!keys) return keys.error();
  keys_ = std::move(*keys);
  auto script = to_utf16(bridge_script_);
  if (!script) return script.error();
  // Runs at the start of every document, in the main frame and in every child frame. The engine
  // adds it asynchronously: only once its completion handler has run is it in place, so the page
  // is loaded from there.
  if (auto added = check(webview_->AddScriptToExecuteOnDocumentCreated(script->c_str(), start_when_bridged().get()),
                         "add the bridge");
      !added) {
    return added;
  }
  fit_to_client();
  if (auto visible = check(controller->put_IsVisible(TRUE), "show the web view"); !visible) return visible;
  if (shell_window_.record().visible) window_->show();
  if (shell_window_.record().focus) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return {};
}

Result<void> WebView2Window::configure_settings() {
  const WindowRecord& record = shell_window_.record();
  ComPtr<ICoreWebView2Settings> settings;
  if (auto got = check(webview_->get_Settings(settings.put()), "read the web view's settings"); !got) return got;
  const std::pair<HRESULT, const char*> applied[] = {
      {settings->put_IsScriptEnabled(record.javascript_disabled ? FALSE : TRUE), "enable scripts"},
      {settings->put_AreDefaultScriptDialogsEnabled(TRUE), "enable script dialogs"},
      {settings->put_IsStatusBarEnabled(FALSE), "hide the status bar"},
      {settings->put_IsZoomControlEnabled(record.zoom_hotkeys_enabled ? TRUE : FALSE), "set the zoom control"},
      {settings->put_AreDevToolsEnabled(devtools_allowed(record) ? TRUE : FALSE), "set the developer tools"},
  };
  for (const auto& [result, what] : applied) {
    if (auto ok = check(result, what); !ok) return ok;
  }
  // The engine's own user agent unless the record names one.
  if (record.user_agent) {
    auto settings2 = settings.query<ICoreWebView2Settings2>();
    if (!settings2) return Error{"cannot set the user agent: the WebView2 runtime is too old"};
    auto agent = to_utf16(*record.user_agent);
    if (!agent) return agent.error();
    if (auto set = check(settings2->put_UserAgent(agent->c_str()), "set the user agent"); !set) return set;
  }
  // Runtimes without the setting have no general autofill to turn off.
  if (auto settings4 = settings.query<ICoreWebView2Settings4>()) {
    settings4->put_IsGeneralAutofillEnabled(record.general_autofill_enabled ? TRUE : FALSE);
  }
  return {};
}

// The asset origin and the command endpoint are answered by the core, in every frame of the page
// where the runtime can say so (the plain filter raises only the main frame and its same-origin
// frames). Requests of service and shared workers are raised on every web view of the profile that
// asks for them (WebView2.idl, AddWebResourceRequestedFilterWithRequestSourceKinds): only the
// profile's first web view does, so that each is answered once.
Result<void> WebView2Window::serve_our_hosts() {
  const ShellAddresses& addresses = shell_window_.shell().addresses();
  const std::wstring filters[] = {filter_for(addresses.asset_origin_for(shell_window_.record())),
                                  filter_for(addresses.command_origin())};
  auto all_frames = webview_.query<ICoreWebView2_22>();
  if (all_frames) profile_web_views()[profile_].push_back(this);
  const bool workers = all_frames && profile_web_views()[profile_].front() == this;
  const auto kinds = workers ? COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL
                             : COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
  for (const std::wstring& filter : filters) {
    const HRESULT added =
        all_frames ? all_frames->AddWebResourceRequestedFilterWithRequestSourceKinds(
                         filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, kinds)
                   : webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (auto ok = check(added, "serve the shell's hosts"); !ok) return ok;
  }
  std::shared_ptr<WebView2Window*> self = self_;
  auto handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      [self](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        if (*self != nullptr) answer_web_resource_request((*self)->shell_window_, (*self)->environment_, args);
        return S_OK;
      });
  EventRegistrationToken token{};
  return check(webview_->add_WebResourceRequested(handler.get(), &token), "serve the shell's hosts");
}

namespace {

// A frame's messages, answered to that frame, and those of the frames it comes to hold (the
// engine raises FrameCreated for the main frame's children only, ChildFrameCreated for the rest).
void follow_frame(const std::shared_ptr<WebView2Window*>& self, ShellWindow& shell_window, ICoreWebView2Frame* frame) {
  auto held = ComPtr<ICoreWebView2Frame>::share(frame);
  if (auto frame2 = held.query<ICoreWebView2Frame2>()) {
    auto from_frame = make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
        [self, &shell_window](ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* message) -> HRESULT {
          auto target = ComPtr<ICoreWebView2Frame>::share(sender).query<ICoreWebView2Frame2>();
          if (*self == nullptr || !target) return S_OK;
          answer_web_message(shell_window, message,
                             [target](const std::wstring& json) { target->PostWebMessageAsJson(json.c_str()); });
          return S_OK;
        });
    EventRegistrationToken ignored{};
    frame2->add_WebMessageReceived(from_frame.get(), &ignored);
  }
  if (auto frame7 = held.query<ICoreWebView2Frame7>()) {
    auto child_created = make_handler<ICoreWebView2FrameChildFrameCreatedEventHandler>(
        [self, &shell_window](ICoreWebView2Frame*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
          ComPtr<ICoreWebView2Frame> child;
          if (*self != nullptr && args != nullptr && SUCCEEDED(args->get_Frame(child.put())) && child) {
            follow_frame(self, shell_window, child.get());
          }
          return S_OK;
        });
    EventRegistrationToken ignored{};
    frame7->add_FrameCreated(child_created.get(), &ignored);
  }
}

}  // namespace

// Commands that the bridge sends over the engine's message channel: from the main frame's document
// (the web view's WebMessageReceived) and from every other frame's (FrameCreated, then the frame's
// own WebMessageReceived). Each is answered to the frame that sent it.
Result<void> WebView2Window::follow_messages() {
  std::shared_ptr<WebView2Window*> self = self_;
  auto from_page = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      [self](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        if (*self == nullptr || sender == nullptr) return S_OK;
        auto webview = ComPtr<ICoreWebView2>::share(sender);
        answer_web_message((*self)->shell_window_, args,
                           [webview](const std::wstring& json) { webview->PostWebMessageAsJson(json.c_str()); });
        return S_OK;
      });
  EventRegistrationToken token{};
  if (auto followed = check(webview_->add_WebMessageReceived(from_page.get(), &token), "follow the page's messages");
      !followed) {
    return followed;
  }
  auto webview4 = webview_.query<ICoreWebView2_4>();
  if (!webview4) return {};  // a runtime without frame events: the main frame's channel alone
  auto frame_created = make_handler<ICoreWebView2FrameCreatedEventHandler>(
      [self](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) -> HRESULT {
        ComPtr<ICoreWebView2Frame> frame;
        if (*self == nullptr || args == nullptr || FAILED(args->get_Frame(frame.put())) || !frame) return S_OK;
        follow_frame(self, (*self)->shell_window_, frame.get());
        return S_OK;
      });
  return check(webview4->add_FrameCreated(frame_created.get(), &token), "follow the page's frames");
}

// Once this web view goes, the next of its profile answers the workers, if this one did.
void WebView2Window::leave_profile() {
  auto found = profile_web_views().find(profile_);
  if (found == profile_web_views().end()) return;
  std::vector<WebView2Window*>& views = found->second;
  const bool answered_workers = !views.empty() && views.front() == this;
  std::erase(views, this);
  if (!answered_workers || views.empty()) return;
  WebView2Window& next = *views.front();
  auto all_frames = next.webview_.query<ICoreWebView2_22>();
  const ShellAddresses& addresses = next.shell_window_.shell().addresses();
  for (const std::wstring& filter : {filter_for(addresses.asset_origin_for(next.shell_window_.record())),
                                     filter_for(addresses.command_origin())}) {
    if (all_frames) {
      all_frames->AddWebResourceRequestedFilterWithRequestSourceKinds(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                                                                      kWorkerKinds);
    }
  }
}

Result<void> WebView2Window::follow_requests() {
  auto permissions = PermissionEvents::attach(webview_.get(), shell_window_);
  if (!permissions) return permissions.error();
  permissions_ = std::move(*permissions);
  auto windows = NewWindows::attach(webview_.get(), shell_window_, environment_);
  if (!windows) return windows.error();
  new_windows_ = std::move(*windows);
  // The engine raises this only where its rule lets a page close its window (one opened by a script,
  // or one whose history holds a single page); the main window closing ends the client with 0.
  std::shared_ptr<WebView2Window*> self = self_;
  return close_on_request(webview_.get(), [self] {
    if (*self != nullptr) (*self)->window_->close();
  });
}

// Once the bridge is in place: the start page opens, or the web view of a page's new-window request
// goes to the engine, which loads the page that asked for it.
ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler> WebView2Window::start_when_bridged() {
  std::shared_ptr<WebView2Window*> self = self_;
  return make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      [self](HRESULT result, LPCWSTR) -> HRESULT {
        if (*self == nullptr) return S_OK;
        WebView2Window& window = **self;
        auto started = check(result, "add the bridge");
        if (started && window.opened_for_) {
          started = window.opened_for_->hand_over(window.webview_.get());
          // WebView2.idl, ICoreWebView2NewWindowRequestedEventArgs::put_NewWindow: "Other methods
          // which should affect the new web contents like add_WebResourceRequested have to be
          // called after setting NewWindow."
          if (started) started = window.serve_our_hosts();
          window.opened_for_.reset();
        } else if (started && !window.opened_by_page_) {
          auto address = to_utf16(window.start_address_);
          started = address ? check(window.webview_->Navigate(address->c_str()), "open the start page")
                            : Result<void>(address.error());
        }
        if (!started) window.fail(started.error().message);
        window.opened_for_.reset();
        return S_OK;
      });
}

// When new content starts to load, the page before it is gone, and with it what the plugins kept
// for it (its event listeners, for one).
Result<void> WebView2Window::follow_pages() {
  std::shared_ptr<WebView2Window*> self = self_;
  auto handler = make_handler<ICoreWebView2ContentLoadingEventHandler>(
      [self](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
        if (*self == nullptr) return S_OK;
        (*self)->shell_window_.page_gone();
        if ((*self)->new_windows_) (*self)->new_windows_->document_shown();
        return S_OK;
      });
  EventRegistrationToken token{};
  return check(webview_->add_ContentLoading(handler.get(), &token), "follow the web view's pages");
}

// A task dialog and a popup menu run modal loops of their own: each ends, as its safe answer,
// before the window goes.
void WebView2Window::give_way() {
  WindowMenus::close_open_popup();
  questions_.dismiss_all();
}

void WebView2Window::evaluate_script(const std::string& script) {
  // Before the web view exists there is no page to run it in.
  if (!webview_) return;
  if (auto wide = to_utf16(script)) webview_->ExecuteScript(wide->c_str(), nullptr);
}

void WebView2Window::fit_to_client() {
  if (!controller_) return;
  RECT client{};
  GetClientRect(window_->handle(), &client);
  controller_->put_Bounds(downloads_ ? downloads_->place(client) : client);  // the download strip below
}

// A window made for a page ends alone, and the page gets no window; the client goes on.
void WebView2Window::fail(const std::string& message) {
  if (opened_by_page_) {
    std::fprintf(stderr, "virel: cannot open a window for a page: %s\n", message.c_str());
    std::fflush(stderr);
    opened_for_.reset();
    window_->close();
    return;
  }
  if (failed_) failed_(message);
}

// The browser process took every web view of its environment with it (the engine's word: the
// web view is closed, and only a new one recovers): the window makes a new environment and web
// view, which open the page it showed, once; a second end is a failure the client cannot mend.
void WebView2Window::engine_ended(const EngineEnd& end, int exit_code) {
  if (!end.recreate) {
    return fail("the WebView2 browser process ended again (exit code " + std::to_string(exit_code) + ")");
  }
  std::fprintf(stderr, "virel: the WebView2 browser process ended (exit code %d); the web view is made again\n",
               exit_code);
  std::fflush(stderr);
  keys_.reset();
  recovery_.reset();
  downloads_.reset();
  permissions_.reset();
  new_windows_.reset();
  if (controller_) controller_->Close();
  controller_.reset();
  webview_.reset();
  environment_.reset();
  opened_for_.reset();
  opened_by_page_ = false;  // the new web view is the window's own, which it navigates itself
  start_address_ = end.address;
  if (auto created = create_environment(); !created) fail(created.error().message);
}

void WebView2Window::navigate(const std::string& address) {
  if (!webview_) return;
  if (auto wide = to_utf16(address)) webview_->Navigate(wide->c_str());
}

void WebView2Window::reload(bool bypass_cache) {
  if (!webview_) return;
  if (!bypass_cache) {
    webview_->Reload();
    return;
  }
  // The engine's reload without its cache is reached through its protocol of developer tools,
  // which needs no developer tools enabled.
  webview_->CallDevToolsProtocolMethod(L"Page.reload", L"{\"ignoreCache\":true}", nullptr);
}

void WebView2Window::go_back() {
  BOOL can = FALSE;
  if (webview_ && SUCCEEDED(webview_->get_CanGoBack(&can)) && can) webview_->GoBack();
}

void WebView2Window::go_forward() {
  BOOL can = FALSE;
  if (webview_ && SUCCEEDED(webview_->get_CanGoForward(&can)) && can) webview_->GoForward();
}

void WebView2Window::show_page(const std::string& html) {
  if (recovery_) recovery_->show_page(html);
}

void WebView2Window::end_content_process() {
  if (recovery_) recovery_->end_content_process();
}

void WebView2Window::observe(UINT message, WPARAM wparam, LPARAM lparam) {
  if (!controller_) return;
  if (new_windows_) {
    RECT client{};
    GetClientRect(window_->handle(), &client);
    new_windows_->observe(window_->handle(), downloads_ ? downloads_->webview_area() : client, message, wparam, lparam);
  }
  switch (message) {
    case WM_SIZE:
      // A DPI change resizes the window too, so this also follows it. Minimised, the web view is
      // hidden so that the engine can save its work.
      controller_->put_IsVisible(wparam == SIZE_MINIMIZED ? FALSE : TRUE);
      if (wparam != SIZE_MINIMIZED) fit_to_client();
      break;
    case WM_MOVE:
    case WM_MOVING:
      controller_->NotifyParentWindowPositionChanged();
      break;
    case WM_SETFOCUS:
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      break;
    case WM_DESTROY:
      // The web view goes while the window it lives in still exists.
      std::exchange(controller_, ComPtr<ICoreWebView2Controller>())->Close();
      leave_profile();
      break;
    default:
      break;
  }
}

WindowState WebView2Window::state() const {
  WindowState state;
  const HWND hwnd = window_->handle();
  RECT outer{};
  RECT client{};
  POINT origin{0, 0};
  GetWindowRect(hwnd, &outer);
  GetClientRect(hwnd, &client);
  ClientToScreen(hwnd, &origin);
  state.outer = Rect{outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
  state.inner = Rect{origin.x, origin.y, client.right, client.bottom};
  // The controller fills the client area, but for the download strip while it shows.
  const RECT webview = downloads_ ? downloads_->webview_area() : client;
  state.webview = Rect{webview.left, webview.top, webview.right - webview.left, webview.bottom - webview.top};
  state.scale = dpi_of_window(hwnd) / 96.0;
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  const LONG ex_style = GetWindowLongW(hwnd, GWL_EXSTYLE);
  state.fullscreen = false;  // this shell makes no window fullscreen
  state.minimized = IsIconic(hwnd) != FALSE;
  state.maximized = IsZoomed(hwnd) != FALSE;
  state.focused = GetForegroundWindow() == hwnd;
  state.decorated = (style & WS_CAPTION) == WS_CAPTION;
  state.resizable = (style & WS_THICKFRAME) != 0;
  state.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  state.minimizable = (style & WS_MINIMIZEBOX) != 0;
  state.closable = (GetClassLongPtrW(hwnd, GCL_STYLE) & CS_NOCLOSE) == 0;
  state.visible = IsWindowVisible(hwnd) != FALSE;
  state.enabled = IsWindowEnabled(hwnd) != FALSE;
  state.always_on_top = (ex_style & WS_EX_TOPMOST) != 0;
  return state;
}

void WebView2Window::show_at(const Rect& content) {
  const HWND hwnd = window_->handle();
  const FrameInsets frame = window_frame(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)),
                                         static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), dpi_of_window(hwnd));
  SetWindowPos(hwnd, nullptr, static_cast<int>(content.x - frame.left), static_cast<int>(content.y - frame.top),
               static_cast<int>(content.width + frame.left + frame.right),
               static_cast<int>(content.height + frame.top + frame.bottom), SWP_NOZORDER | SWP_NOACTIVATE);
  window_->show();
}

void WebView2Window::toggle_maximize() {
  const HWND hwnd = window_->handle();
  ShowWindow(hwnd, IsZoomed(hwnd) ? SW_RESTORE : SW_MAXIMIZE);
}

// The engine opens its inspector in a window of its own and offers no call that closes it.
void WebView2Window::toggle_devtools() {
  if (webview_) webview_->OpenDevToolsWindow();
}

// The page's own editing commands, for the items of the default menu: only these names reach it.
void WebView2Window::run_editing_command(std::string_view command) {
  static constexpr std::pair<std::string_view, std::string_view> kCommands[] = {
      {"Cut", "cut"}, {"Copy", "copy"}, {"Paste", "paste"}, {"SelectAll", "selectAll"}, {"Undo", "undo"}, {"Redo", "redo"}};
  for (const auto& [name, exec] : kCommands) {
    if (name == command) evaluate_script("document.execCommand(\"" + std::string(exec) + "\");");
  }
}

Result<void> WebView2Window::set_menu_bar(const MenuModel& menu, MenuActivated activated) {
  return menus_.set_bar(menu, std::move(activated));
}

Result<void> WebView2Window::update_menu_item(const MenuEntry& item) { return menus_.update_item(item); }

Result<void> WebView2Window::popup_menu(const MenuModel& menu, MenuPosition at, MenuActivated done) {
  return menus_.popup(menu, at, std::move(done));
}

}  // namespace virel::win32
