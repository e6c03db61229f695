// A stand-in for the WebView2 runtime, for the tests only (never shipped): a DLL named as the SDK's
// loader, whose entry hands out an environment, a controller and a web view that implement the SDK's
// interfaces. They record what the adapter asks of them in the file named by VIREL_STANDIN_LOG, one
// line per call, and play the events listed in the file named by VIREL_STANDIN_EVENTS once the
// first page is opened. Every method the adapter has no business calling answers E_NOTIMPL.
//
// Events, one per line, fields separated by tabs:
//   request <method> <url> <body> [<name: value>]...   a web-resource request; "{key}" in a header
//                                                        value becomes the per-launch key of the bridge
//   resize <width> <height>                             the window's outer size
//   minimise, restore                                   the window's state
//   close                                               the window's close button
//   dpi <dpi> <left> <top> <width> <height>             the window moved to a monitor of that DPI,
//                                                        with the system's suggested outer rectangle
//   permission <kind> <uri> <user-initiated 0|1>        a permission request of a frame at <uri>; kind
//                                                        camera, microphone, geolocation, notifications,
//                                                        clipboard-read, other-sensors, file-read-write,
//                                                        multiple-automatic-downloads or unknown
//   new-window <uri> <user-initiated 0|1> [<frame uri> [<width> <height>]]
//                                                       a page's new-window request, from the frame at
//                                                        <frame uri> (the page by default), with the
//                                                        size window.open asked for
//   navigation-by <n> <uri> <user-initiated 0|1> [<name: value>]...
//                                                       web view n's main frame starts a navigation
//                                                        that a document started, with those request
//                                                        headers; not cancelled, its document loads
//   popup-request <n> <method> <url> <body> [<name: value>]...
//                                                       a web-resource request of web view n, raised
//                                                        only where a filter of n matches it
//   title <n> <text>                                    the page of web view n gets that title; the
//                                                        title of its window is logged
//   window-close <n>                                    the page of web view n (1: the first one, 2: the
//                                                        next ...) calls window.close()
//   settle                                              the next event waits (at most 30 s) until every
//                                                        deferral taken is completed and the adapter's
//                                                        queued work has run: a dialog answered, a
//                                                        window made
//   menu                                                the window's menu bar into the log, item by item
//   menu-click <position>...                            a click on the bar's item at these positions
//                                                        (the top level's first), as WM_COMMAND
//   download <n> <uri> <suggested path> <mime type>     download n starts (a deferred answer: settle)
//   progress <n> <bytes>                                 n writes that many more bytes into the
//                                                        engine's own file beside the path the
//                                                        adapter gave it, renamed onto it when complete
//   complete <n>, interrupt <n> <reason number>          n ends (COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON)
//   resume <n>                                           an interrupted n goes on, as the engine
//                                                        restarts some downloads by itself
//   navigation <uri>, frame-navigation <uri>             a navigation of the page, or of a frame, starts
//   click <x> <y>                                        the person presses the mouse button in the
//                                                        engine's window at that point of the client area
//   hold <name>                                          the next event waits (at most 30 s) until the
//                                                        test sets the named event object <name>
//   navigation-starting <uri>                           a page's own navigation of the main frame
//   navigation-completed <success> <error> <http>       the latest navigation ends: 1 or 0, the
//                                                        WebErrorStatus and the HTTP status as numbers
//   press-retry                                         the person presses the button of the document
//                                                        that NavigateToString showed: its form goes
//                                                        to its action, as the page's own navigation
//   download-link <n> <uri> <suggested path> <mime>     the page follows a link that the server answers
//                                                        with a download (n, as a download event's),
//                                                        and so does every later navigation to <uri>
//   process-failed <kind> [<n>]                         a ProcessFailed of that kind (a number) of the
//                                                        main window's web view, or of web view n; the
//                                                        browser process's (0) ends every web view
//   key <virtual key> [ctrl] [shift] [alt] [held]       a key pressed with the modifiers held; held: the
//                                                        system's repeat of a key that is down
//   context-menu <page> <link or -> <names>             the engine's menu, names separated by commas
//                                                        ("|" a separator); what stays is logged
//   wait <milliseconds>                                 the event loop runs that long before the next;
//                                                        the main frame's renderer (a process that
//                                                        the adapter may end) ending meanwhile is a
//                                                        ProcessFailed of a render process of every
//                                                        web view whose main frame it ran
//   screen-capture <frame uri>                          getDisplayMedia() called in a frame at that
//                                                        address: a ScreenCaptureStarting of the web view
// Every navigation (Navigate, NavigateToString, Reload aside) raises NavigationStarting; one that is
// not cancelled stays the latest; a NavigateToString document completes by itself. The main window's
// events reach its latest web view (a new one after the browser process ended).
// VIREL_STANDIN_RUNTIME says which runtime this is: without-frame-filters, one that predates the
// filter for every frame; without-private-mode, one whose environment makes no InPrivate controller; environment-fails and controller-fails, one whose environment or controller
// completes with an error; without-screen-capture, one whose web view raises no ScreenCaptureStarting.
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "standin_not_implemented.h"
#include "win32/webview2_uuids.h"
#include "win_test_support.h"

namespace {

std::string narrow(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(size > 0 ? size - 1 : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

void log(const std::string& line) {
  static std::ofstream out(environment("VIREL_STANDIN_LOG"), std::ios::binary | std::ios::app);
  out << line << "\n";
  out.flush();
}

HRESULT co_string(const std::string& text, LPWSTR* out) {
  const std::wstring wide = widen(text);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  std::memcpy(*out, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  return S_OK;
}

// Work for the event loop of the adapter's thread, as the engine calls back: never from inside the
// call that asked for it.
std::deque<std::function<void()>>& pending() {
  static std::deque<std::function<void()>> queue;
  return queue;
}
void CALLBACK run_pending(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  while (!pending().empty()) {
    auto next = std::move(pending().front());
    pending().pop_front();
    next();
  }
}
void later(std::function<void()> work) {
  pending().push_back(std::move(work));
  SetTimer(nullptr, 0, 0, &run_pending);
}

// Reference counting and QueryInterface over the interfaces of one chain of the SDK.
template <class Base>
class Object : public Base {
 public:
  explicit Object(std::vector<IID> interfaces) : interfaces_(std::move(interfaces)) {}
  virtual ~Object() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    for (const IID& known : interfaces_) {
      if (iid == known || iid == __uuidof(IUnknown)) {
        *out = static_cast<Base*>(this);
        this->AddRef();
        return S_OK;
      }
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  void forget(const IID& iid) { std::erase(interfaces_, iid); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::vector<IID> interfaces_;
  ULONG references_ = 1;
};

std::string bridge_key;  // the per-launch key, read from the bridge script the adapter adds
HWND parent_window = nullptr;  // of the first controller: the main window

class Settings final : public Object<NotImplemented_ICoreWebView2Settings4> {
 public:
  Settings()
      : Object({__uuidof(ICoreWebView2Settings), __uuidof(ICoreWebView2Settings2), __uuidof(ICoreWebView2Settings3),
                __uuidof(ICoreWebView2Settings4)}) {}
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL on) override { return record("IsScriptEnabled", on); }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL on) override {
    return record("AreDefaultScriptDialogsEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) override { return record("IsStatusBarEnabled", on); }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override { return record("IsZoomControlEnabled", on); }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override { return record("AreDevToolsEnabled", on); }
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL on) override {
    return record("IsGeneralAutofillEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) override {
    log("setting UserAgent " + narrow(agent));
    return S_OK;
  }

 private:
  static HRESULT record(const char* name, BOOL on) {
    log(std::string("setting ") + name + " " + (on ? "1" : "0"));
    return S_OK;
  }
};

class Headers final : public Object<NotImplemented_ICoreWebView2HttpRequestHeaders> {
 public:
  explicit Headers(std::vector<std::pair<std::string, std::string>> headers)
      : Object({__uuidof(ICoreWebView2HttpRequestHeaders)}), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
    for (const auto& [n, v] : headers_) {
      if (lstrcmpiW(widen(n).c_str(), name) == 0) return co_string(v, value);
    }
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override {
    *contains = FALSE;
    for (const auto& header : headers_) {
      if (lstrcmpiW(widen(header.first).c_str(), name) == 0) *contains = TRUE;
    }
    return S_OK;
  }

 private:
  std::vector<std::pair<std::string, std::string>> headers_;
};

class Request final : public Object<NotImplemented_ICoreWebView2WebResourceRequest> {
 public:
  Request(std::string method, std::string uri, std::string body, std::vector<std::pair<std::string, std::string>> headers)
      : Object({__uuidof(ICoreWebView2WebResourceRequest)}),
        method_(std::move(method)), uri_(std::move(uri)), body_(std::move(body)), headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_string(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return co_string(method_, method); }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    *content = body_.empty() || without_content
                   ? nullptr
                   : SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()), static_cast<UINT>(body_.size()));
    return S_OK;
  }
  bool without_content = false;  // the engine hands the request over without its body
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = new Headers(headers_);
    return S_OK;
  }

 private:
  std::string method_, uri_, body_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

class Response final : public Object<NotImplemented_ICoreWebView2WebResourceResponse> {
 public:
  Response(int status, std::string headers, IStream* content)
      : Object({__uuidof(ICoreWebView2WebResourceResponse)}), status(status), headers(std::move(headers)), content_(content) {
    if (content_ != nullptr) content_->AddRef();
  }
  ~Response() override {
    if (content_ != nullptr) content_->Release();
  }
  // The engine reads the content once the response is given (the handler returned, or its deferral
  // completed), on a thread of its own: "Stream should be agile or be created from a background
  // thread to prevent performance impact to the UI thread" (WebView2.idl,
  // ICoreWebView2WebResourceResponse::Content).
  const std::string& body() {
    if (read_ || content_ == nullptr) return body_;
    read_ = true;
    std::thread reader([this] {
      char buffer[4096];
      ULONG got = 0;
      while (SUCCEEDED(content_->Read(buffer, sizeof buffer, &got)) && got > 0) body_.append(buffer, got);
    });
    reader.join();
    return body_;
  }
  // A header's value (names without regard to case), or none.
  std::optional<std::string> header(const std::string& name) const {
    std::string rest = headers;
    for (std::size_t at; !rest.empty(); rest = at == std::string::npos ? "" : rest.substr(at + 2)) {
      at = rest.find("\r\n");
      const std::string line = rest.substr(0, at);
      const std::size_t colon = line.find(": ");
      if (colon != std::string::npos && lstrcmpiA(line.substr(0, colon).c_str(), name.c_str()) == 0) {
        return line.substr(colon + 2);
      }
    }
    return std::nullopt;
  }
  int status;
  std::string headers;

 private:
  IStream* content_;
  bool read_ = false;
  std::string body_;
};

class RequestArgs final : public Object<NotImplemented_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  RequestArgs(int number, ICoreWebView2WebResourceRequest* request)
      : Object({__uuidof(ICoreWebView2WebResourceRequestedEventArgs)}), number_(number), request_(request) {}
  ~RequestArgs() override {
    request_->Release();
    if (response_ != nullptr) response_->Release();
  }
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    request_->AddRef();
    *request = request_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    if (response_ != nullptr) response_->Release();
    response->AddRef();
    response_ = static_cast<Response*>(response);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    *context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH;
    return S_OK;
  }

  // What the page would get: the response, or none (the request goes on to the network).
  void report() {
    const std::string n = std::to_string(number_);
    if (response_ == nullptr) {
      log("response " + n + " none");
      if (answered) std::exchange(answered, nullptr)(nullptr);
      return;
    }
    log("response " + n + " status " + std::to_string(response_->status));
    std::string rest = response_->headers;
    for (std::size_t at; !rest.empty(); rest = at == std::string::npos ? "" : rest.substr(at + 2)) {
      at = rest.find("\r\n");
      log("response " + n + " header " + rest.substr(0, at));
    }
    log("response " + n + " body " + virel::win32::test::hex(response_->body()));
    if (answered) std::exchange(answered, nullptr)(response_);
  }
  // What the page's fetch does with the response, once there is one (none: nullptr).
  std::function<void(Response*)> answered;
  bool deferred = false;

 private:
  int number_;
  ICoreWebView2WebResourceRequest* request_;
  Response* response_ = nullptr;
};

class Deferral final : public Object<NotImplemented_ICoreWebView2Deferral> {
 public:
  explicit Deferral(RequestArgs* args) : Object({__uuidof(ICoreWebView2Deferral)}), args_(args) { args_->AddRef(); }
  ~Deferral() override { args_->Release(); }
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (completed_) return E_UNEXPECTED;
    completed_ = true;
    args_->report();
    return S_OK;
  }

 private:
  RequestArgs* args_;
  bool completed_ = false;
};

HRESULT RequestArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  deferred = true;
  *deferral = new Deferral(this);
  return S_OK;
}

// ---- Permission requests, new windows and closing requests of pages -------------------------------

int open_deferrals = 0;  // taken and not yet completed; "settle" waits for none
std::string webview_name(ICoreWebView2* webview);            // "webview 2"
class WebView;
std::vector<WebView*>& webviews();
void load_new_window(ICoreWebView2* webview, const std::string& uri);
void replace_contents(ICoreWebView2* webview);

// A deferral of an event: `completed` runs when the adapter completes it.
class EventDeferral final : public Object<NotImplemented_ICoreWebView2Deferral> {
 public:
  explicit EventDeferral(std::function<void()> completed)
      : Object({__uuidof(ICoreWebView2Deferral)}), completed_(std::move(completed)) {
    ++open_deferrals;
  }
  ~EventDeferral() override {
    if (completed_) log("a deferral was released without being completed");
  }
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!completed_) return E_UNEXPECTED;
    --open_deferrals;
    std::exchange(completed_, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> completed_;
};

// The one report of an event's outcome: when the handler returns, or, when the adapter took a
// deferral, when it completes it.
class Reported {
 public:
  virtual ~Reported() = default;
  void returned() {
    if (!deferred_) report("none");
  }

 protected:
  virtual void report(const char* deferral) = 0;
  HRESULT defer(IUnknown* self, ICoreWebView2Deferral** deferral) {
    deferred_ = true;
    self->AddRef();
    *deferral = new EventDeferral([this, self] {
      report("completed");
      self->Release();
    });
    return S_OK;
  }

 private:
  bool deferred_ = false;
};

const std::pair<const char*, COREWEBVIEW2_PERMISSION_KIND> kPermissionKinds[] = {
    {"camera", COREWEBVIEW2_PERMISSION_KIND_CAMERA},
    {"microphone", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE},
    {"geolocation", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION},
    {"notifications", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS},
    {"clipboard-read", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ},
    {"other-sensors", COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS},
    {"file-read-write", COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE},
    {"multiple-automatic-downloads", COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS},
    {"unknown", COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION},
};

// Logs "permission <n> state <default|allow|deny> deferral <none|completed>" once the adapter is done.
class PermissionArgs final : public Object<NotImplemented_ICoreWebView2PermissionRequestedEventArgs3>, public Reported {
 public:
  PermissionArgs(int number, COREWEBVIEW2_PERMISSION_KIND kind, std::string uri, bool user)
      : Object({__uuidof(ICoreWebView2PermissionRequestedEventArgs), __uuidof(ICoreWebView2PermissionRequestedEventArgs2),
                __uuidof(ICoreWebView2PermissionRequestedEventArgs3)}),
        number_(number), kind_(kind), uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_string(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    *user = user_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) override {
    state_ = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL saves) override {
    log("permission " + std::to_string(number_) + " saves-in-profile " + (saves ? "1" : "0"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override { return defer(this, deferral); }

 private:
  void report(const char* deferral) override {
    static const char* const kStates[] = {"default", "allow", "deny"};
    log("permission " + std::to_string(number_) + " state " + kStates[state_] + " deferral " + deferral);
  }
  int number_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
  std::string uri_;
  bool user_;
  COREWEBVIEW2_PERMISSION_STATE state_ = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

// WebView2.idl, ICoreWebView2WindowFeatures: what window.open asked, "The features should be
// considered for positioning and sizing of new webview windows."
class WindowFeatures final : public Object<NotImplemented_ICoreWebView2WindowFeatures> {
 public:
  WindowFeatures(std::optional<UINT32> width, std::optional<UINT32> height)
      : Object({__uuidof(ICoreWebView2WindowFeatures)}), width_(width), height_(height) {}
  HRESULT STDMETHODCALLTYPE get_HasPosition(BOOL* has) override { return give_flag(has, false); }
  HRESULT STDMETHODCALLTYPE get_HasSize(BOOL* has) override { return give_flag(has, width_.has_value()); }
  HRESULT STDMETHODCALLTYPE get_Width(UINT32* width) override { return give_side(width, width_); }
  HRESULT STDMETHODCALLTYPE get_Height(UINT32* height) override { return give_side(height, height_); }

 private:
  static HRESULT give_flag(BOOL* out, bool value) {
    *out = value ? TRUE : FALSE;
    return S_OK;
  }
  static HRESULT give_side(UINT32* out, std::optional<UINT32> value) {
    *out = value.value_or(0);
    return S_OK;
  }
  std::optional<UINT32> width_, height_;
};

// Logs "new-window <n> handled <0|1> window <none|webview k> deferral <none|completed>" once the
// adapter is done; a web view handed over then loads the address, as the engine would.
class NewWindowArgs final : public Object<NotImplemented_ICoreWebView2NewWindowRequestedEventArgs3>, public Reported {
 public:
  NewWindowArgs(int number, std::string uri, bool user, std::string frame, std::optional<UINT32> width = std::nullopt,
                std::optional<UINT32> height = std::nullopt)
      : Object({__uuidof(ICoreWebView2NewWindowRequestedEventArgs), __uuidof(ICoreWebView2NewWindowRequestedEventArgs2),
                __uuidof(ICoreWebView2NewWindowRequestedEventArgs3)}),
        number_(number), uri_(std::move(uri)), user_(user), frame_(std::move(frame)), width_(width), height_(height) {}
  // WebView2.idl, ICoreWebView2NewWindowRequestedEventArgs3: "The frame info of the frame where the
  // new window request originated", a snapshot of it at the request.
  HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) override;
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** features) override {
    *features = new WindowFeatures(width_, height_);
    return S_OK;
  }
  ~NewWindowArgs() override {
    if (window_ != nullptr) window_->Release();
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_string(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override {
    *user = user_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    if (window_ != nullptr) window_->Release();
    if (window != nullptr) window->AddRef();
    window_ = window;
    if (window_ != nullptr) replace_contents(window_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
    if (window_ != nullptr) window_->AddRef();
    *window = window_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override {
    *handled = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override { return defer(this, deferral); }

 private:
  void report(const char* deferral) override {
    log("new-window " + std::to_string(number_) + " handled " + (handled_ ? "1" : "0") + " window " +
        (window_ != nullptr ? webview_name(window_) : "none") + " deferral " + deferral);
    if (window_ != nullptr) load_new_window(window_, uri_);
  }
  int number_;
  std::string uri_;
  bool user_;
  std::string frame_;
  std::optional<UINT32> width_, height_;
  ICoreWebView2* window_ = nullptr;
  BOOL handled_ = FALSE;
};

// Runs the thread's messages (the adapter's dialogs and queued work, the runtime's callbacks) until
// every deferral is completed and nothing is queued.
void settle() {
  const ULONGLONG until = GetTickCount64() + 30000;
  MSG message{};
  while (GetTickCount64() < until) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (open_deferrals == 0 && pending().empty()) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  log("settle: still waiting after 30 s");
}

// ---- End of permission requests, new windows and closing requests ----------------------------------

// ---- Downloads and navigations (downloads, dropped files) ------------------------------------------

// Logs "download <n> path <path> handled <0|1> cancel <0|1> deferral <none|completed>" once the
// adapter has answered; the download then goes where it was told, or is cancelled.
class DownloadOperation final : public Object<NotImplemented_ICoreWebView2DownloadOperation> {
 public:
  DownloadOperation(int number, std::string uri, std::string mime)
      : Object({__uuidof(ICoreWebView2DownloadOperation)}), number(number), uri_(std::move(uri)), mime_(std::move(mime)) {}
  ~DownloadOperation() override {
    drop(state_handler_);
    drop(bytes_handler_);
  }
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return keep(handler, state_handler_, token);
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken) override { return drop(state_handler_); }
  HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return keep(handler, bytes_handler_, token);
  }
  HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) override { return drop(bytes_handler_); }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_string(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* mime) override { return co_string(mime_, mime); }
  HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* total) override {
    *total = -1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* bytes) override {
    *bytes = bytes_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return co_string(path_, path); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* reason) override {
    *reason = reason_;
    return S_OK;
  }
  // A cancelled download is not saved (add_DownloadStarting in WebView2.idl): the engine drops its
  // own file, and an interrupted one is cancelled as well.
  HRESULT STDMETHODCALLTYPE Cancel() override {
    log("download " + std::to_string(number) + " cancelled by the host");
    if (!path_.empty()) DeleteFileW(widen(intermediate()).c_str());
    if (state_ != COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
      end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    }
    return S_OK;
  }

  // The engine's side. It writes into a file of its own beside the path it was given and renames it
  // onto that path, replacing what stands there, once complete: ResultFilePath in WebView2.idl ("If
  // the path points to an existing file, the file will be overwritten") and its interrupt reasons'
  // "partially downloaded file". The name of that file is the stand-in's own.
  std::string intermediate() const { return path_ + ".standin-partial"; }
  void decided(const std::string& path) { path_ = path; }
  void write(INT64 bytes) {
    if (path_.empty() || state_ != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;
    std::ofstream out(widen(intermediate()).c_str(), std::ios::binary | std::ios::app);
    out << std::string(static_cast<std::size_t>(bytes), 'x');
    bytes_ += bytes;
    raise(bytes_handler_);
  }
  void end(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED && !path_.empty()) {
      MoveFileExW(widen(intermediate()).c_str(), widen(path_).c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    // FILE_TOO_SHORT and FILE_HASH_MISMATCH: "Partially downloaded file was truncated or deleted, and
    // download will be restarted automatically", with BytesReceived "reset to 0" (CanResume).
    if (reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT ||
        reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH) {
      DeleteFileW(widen(intermediate()).c_str());
      bytes_ = 0;
    }
    state_ = state;
    reason_ = reason;
    raise(state_handler_);
  }
  const int number;

 private:
  template <class Handler>
  static HRESULT keep(Handler* handler, Handler*& kept, EventRegistrationToken* token) {
    handler->AddRef();
    drop(kept);
    kept = handler;
    token->value = 1;
    return S_OK;
  }
  template <class Handler>
  static HRESULT drop(Handler*& kept) {
    if (kept != nullptr) kept->Release();
    kept = nullptr;
    return S_OK;
  }
  // As an engine does, the handler is kept for its call, which may remove it.
  template <class Handler>
  void raise(Handler* handler) {
    if (handler == nullptr) return;
    handler->AddRef();
    handler->Invoke(this, nullptr);
    handler->Release();
  }
  std::string uri_, mime_, path_;
  INT64 bytes_ = 0;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  ICoreWebView2StateChangedEventHandler* state_handler_ = nullptr;
  ICoreWebView2BytesReceivedChangedEventHandler* bytes_handler_ = nullptr;
};

class DownloadArgs final : public Object<NotImplemented_ICoreWebView2DownloadStartingEventArgs>, public Reported {
 public:
  DownloadArgs(DownloadOperation* operation, std::string path)
      : Object({__uuidof(ICoreWebView2DownloadStartingEventArgs)}), operation_(operation), path_(std::move(path)) {
    operation_->AddRef();
  }
  ~DownloadArgs() override { operation_->Release(); }
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
    operation_->AddRef();
    *operation = operation_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return co_string(path_, path); }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    path_ = narrow(path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override { return defer(this, deferral); }

 private:
  void report(const char* deferral) override {
    log("download " + std::to_string(operation_->number) + " path " + path_ + " handled " + (handled_ ? "1" : "0") +
        " cancel " + (cancel_ ? "1" : "0") + " deferral " + deferral);
    if (cancel_) {
      return operation_->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    }
    operation_->decided(path_);
  }
  DownloadOperation* operation_;
  std::string path_;
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
};

// Runs the thread's messages until the test sets the named event.
void hold(const std::string& name) {
  const HANDLE go = CreateEventW(nullptr, TRUE, FALSE, widen(name).c_str());
  const ULONGLONG until = GetTickCount64() + 30000;
  MSG message{};
  while (GetTickCount64() < until && WaitForSingleObject(go, 0) != WAIT_OBJECT_0) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(1, &go, FALSE, 20, QS_ALLINPUT);
  }
  CloseHandle(go);
}

// ---- End of downloads and navigations -------------------------------------------------------------

// The "name: value" fields of an event from `first` on, "{key}" in a value made the bridge's key.
std::vector<std::pair<std::string, std::string>> headers_from(const std::vector<std::string>& fields, std::size_t first) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (std::size_t i = first; i < fields.size(); ++i) {
    const std::size_t colon = fields[i].find(": ");
    std::string value = fields[i].substr(colon + 2);
    if (const std::size_t at = value.find("{key}"); at != std::string::npos) value.replace(at, 5, bridge_key);
    headers.emplace_back(fields[i].substr(0, colon), value);
  }
  return headers;
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// Menus: the window's menu bar as the user sees it, and a click on one of its items. -------------

// One line per item: "menu <positions> <text>", then "checked", "disabled", "separator" as they hold.
void log_menu(HMENU menu, const std::string& path) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 255;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    const std::string at = path.empty() ? std::to_string(i) : path + "." + std::to_string(i);
    std::string line = "menu " + at + " " + narrow(text);
    if ((info.fState & MFS_CHECKED) != 0) line += " checked";
    if ((info.fState & MFS_DISABLED) != 0) line += " disabled";
    if ((info.fType & MFT_SEPARATOR) != 0) line += " separator";
    log(line);
    if (info.hSubMenu != nullptr) log_menu(info.hSubMenu, at);
  }
}

void click_menu_item(const std::vector<std::string>& positions) {
  HMENU menu = GetMenu(parent_window);
  for (std::size_t i = 0; i + 1 < positions.size(); ++i) menu = GetSubMenu(menu, std::stoi(positions[i]));
  const UINT id = GetMenuItemID(menu, std::stoi(positions.back()));
  SendMessageW(parent_window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// ------------------------------------------------------------------------------------------------
// ---- Navigations, process failures, keys and the context menu --------------------------------

// The handlers the adapter registered for one event, each held by one reference until the holder
// goes; an event reaches them all in the order they came, as the engine raises it.
template <class Handler>
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    for (Handler* handler : raw_) handler->Release();
  }
  HRESULT hold(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr) return E_INVALIDARG;
    handler->AddRef();
    raw_.push_back(handler);
    token->value = reinterpret_cast<INT64>(handler);
    return S_OK;
  }
  template <class Sender, class Args>
  void invoke(Sender* sender, Args* args) const {
    for (Handler* handler : raw_) handler->Invoke(sender, args);
  }
  explicit operator bool() const { return !raw_.empty(); }
  void clear() {
    for (Handler* handler : raw_) handler->Release();
    raw_.clear();
  }

 private:
  std::vector<Handler*> raw_;
};

// An out-parameter's value, as a getter of the SDK's interfaces answers.
template <class T, class U>
HRESULT give(T* out, U value) {
  *out = static_cast<T>(value);
  return S_OK;
}

Held<ICoreWebView2AcceleratorKeyPressedEventHandler> key_handler;  // the controller's
ICoreWebView2Controller* the_controller = nullptr;

// WebView2.idl, ICoreWebView2NavigationStartingEventArgs: IsUserInitiated is "TRUE when the
// navigation was initiated through a user gesture as opposed to programmatic navigation by page
// script. Navigations initiated via WebView2 APIs are considered as user initiated."; RequestHeaders
// are "The HTTP request headers for the navigation", among them the Referer the engine gives a
// navigation that a document started (the WHATWG HTML Standard, "navigate": the document's referrer).
class NavigationStartingArgs final : public Object<NotImplemented_ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(std::string uri, UINT64 id, bool user = false,
                         std::vector<std::pair<std::string, std::string>> headers = {})
      : Object({__uuidof(ICoreWebView2NavigationStartingEventArgs)}), uri_(std::move(uri)), id_(id), user_(user),
        headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_string(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give(id, id_); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) override { return give(user, user_ ? TRUE : FALSE); }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = new Headers(headers_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel, cancel_); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  BOOL cancel_ = FALSE;

 private:
  std::string uri_;
  UINT64 id_;
  bool user_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

class NavigationCompletedArgs final : public Object<NotImplemented_ICoreWebView2NavigationCompletedEventArgs2> {
 public:
  NavigationCompletedArgs(UINT64 id, BOOL success, int error, int http)
      : Object({__uuidof(ICoreWebView2NavigationCompletedEventArgs), __uuidof(ICoreWebView2NavigationCompletedEventArgs2)}),
        id_(id), success_(success), error_(error), http_(http) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override { return give(success, success_); }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    return give(status, error_);
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give(id, id_); }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) override { return give(status, http_); }

 private:
  UINT64 id_;
  BOOL success_;
  int error_, http_;
};

class ProcessFailedArgs final : public Object<NotImplemented_ICoreWebView2ProcessFailedEventArgs2> {
 public:
  explicit ProcessFailedArgs(int kind)
      : Object({__uuidof(ICoreWebView2ProcessFailedEventArgs), __uuidof(ICoreWebView2ProcessFailedEventArgs2)}),
        kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    return give(kind, kind_);
  }
  HRESULT STDMETHODCALLTYPE get_ExitCode(int* code) override {
    *code = -1073741819;  // an access violation, as a crashed process ends
    return S_OK;
  }

 private:
  int kind_;
};

class KeyArgs final : public Object<NotImplemented_ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  KeyArgs(UINT key, bool system, bool held)
      : Object({__uuidof(ICoreWebView2AcceleratorKeyPressedEventArgs)}), key_(key), system_(system), held_(held) {}
  // The IDL's COREWEBVIEW2_PHYSICAL_KEY_STATUS: WasKeyDown "indicates that the key was held down",
  // as the system's repeats of a held key are (each a key down of its own).
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
    *status = COREWEBVIEW2_PHYSICAL_KEY_STATUS{1, 0, FALSE, system_ ? TRUE : FALSE, held_ ? TRUE : FALSE, FALSE};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
    return give(kind, system_ ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN);
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override { return give(key, key_); }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  BOOL handled_ = FALSE;

 private:
  UINT key_;
  bool system_;
  bool held_;
};

class MenuItems;

class MenuItem final : public Object<NotImplemented_ICoreWebView2ContextMenuItem> {
 public:
  explicit MenuItem(std::string name) : Object({__uuidof(ICoreWebView2ContextMenuItem)}), name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return co_string(name_, name); }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) override {
    const bool separator = name_ == "|";
    return give(kind, separator ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND);
  }
  HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** children) override {
    *children = nullptr;
    return S_OK;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

class MenuItems final : public Object<NotImplemented_ICoreWebView2ContextMenuItemCollection> {
 public:
  explicit MenuItems(const std::vector<std::string>& names) : Object({__uuidof(ICoreWebView2ContextMenuItemCollection)}) {
    for (const std::string& name : names) items_.push_back(new MenuItem(name));
  }
  ~MenuItems() override {
    for (MenuItem* item : items_) item->Release();
  }
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override { return give(count, items_.size()); }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** item) override {
    if (index >= items_.size()) return E_INVALIDARG;
    items_[index]->AddRef();
    *item = items_[index];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items_.size()) return E_INVALIDARG;
    items_[index]->Release();
    items_.erase(items_.begin() + index);
    return S_OK;
  }
  std::string names() const {
    std::string out;
    for (const MenuItem* item : items_) out += (out.empty() ? "" : ",") + item->name();
    return out;
  }

 private:
  std::vector<MenuItem*> items_;
};

class MenuTarget final : public Object<NotImplemented_ICoreWebView2ContextMenuTarget> {
 public:
  MenuTarget(std::string page, std::string link)
      : Object({__uuidof(ICoreWebView2ContextMenuTarget)}), page_(std::move(page)), link_(std::move(link)) {}
  HRESULT STDMETHODCALLTYPE get_PageUri(LPWSTR* uri) override { return co_string(page_, uri); }
  HRESULT STDMETHODCALLTYPE get_HasLinkUri(BOOL* has) override { return give(has, link_ != "-"); }
  HRESULT STDMETHODCALLTYPE get_LinkUri(LPWSTR* uri) override {
    if (link_ == "-") {
      *uri = nullptr;
      return S_OK;
    }
    return co_string(link_, uri);
  }

 private:
  std::string page_, link_;
};

class MenuArgs final : public Object<NotImplemented_ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  MenuArgs(MenuItems* items, MenuTarget* target)
      : Object({__uuidof(ICoreWebView2ContextMenuRequestedEventArgs)}), items_(items), target_(target) {}
  ~MenuArgs() override {
    items_->Release();
    target_->Release();
  }
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** items) override {
    items_->AddRef();
    *items = items_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** target) override {
    target_->AddRef();
    *target = target_;
    return S_OK;
  }

 private:
  MenuItems* items_;
  MenuTarget* target_;
};

// The main frame's renderer: a process of its own that never runs (cmd.exe, suspended), so that the
// adapter can end it as it ends a stuck renderer; ended with the stand-in if still there.
struct Renderer {
  PROCESS_INFORMATION process{};
  HANDLE job = nullptr;
  ~Renderer() {
    if (process.hProcess == nullptr) return;
    TerminateProcess(process.hProcess, 0);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  HANDLE handle() {
    if (process.hProcess != nullptr) return process.hProcess;
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    const std::wstring cmd = std::wstring(folder) + L"\\cmd.exe";
    std::wstring line = L"cmd.exe /c exit";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process)) {
      log("renderer cannot start");
      process = {};
      return nullptr;
    }
    // It goes with the client however the client ends (a job that ends its processes when its
    // last handle, the client's, closes), so that nothing is left to hold the test's output open.
    job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job == nullptr || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, process.hProcess)) {
      log("renderer cannot be tied to the client");
    }
    return process.hProcess;
  }
  bool ended_reported = false;
} renderer;
constexpr UINT32 kMainFrame = 7;
// The main frame of web view n (ICoreWebView2_20's FrameId, one id in the whole environment).
UINT32 main_frame_of(int number) { return kMainFrame + 10 * static_cast<UINT32>(number - 1); }
// The frames that the main frame's renderer runs: the main frames of the web views alive (a popup
// that the engine fills runs in its opener's renderer, for the opener's scripting of it) and a
// child frame.
std::vector<UINT32> main_renderer_frames();

class ProcessInfo final : public Object<NotImplemented_ICoreWebView2ProcessInfo> {
 public:
  ProcessInfo(COREWEBVIEW2_PROCESS_KIND kind, DWORD pid)
      : Object({__uuidof(ICoreWebView2ProcessInfo)}), kind_(kind), pid_(pid) {}
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_PROCESS_KIND* kind) override { return give(kind, kind_); }
  HRESULT STDMETHODCALLTYPE get_ProcessId(INT32* pid) override { return give(pid, pid_); }

 private:
  COREWEBVIEW2_PROCESS_KIND kind_;
  DWORD pid_;
};

class FrameInfo final : public Object<NotImplemented_ICoreWebView2FrameInfo2> {
 public:
  explicit FrameInfo(UINT32 id) : Object({__uuidof(ICoreWebView2FrameInfo), __uuidof(ICoreWebView2FrameInfo2)}), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* id) override { return give(id, id_); }

 private:
  UINT32 id_;
};

class FrameIterator final : public Object<NotImplemented_ICoreWebView2FrameInfoCollectionIterator> {
 public:
  explicit FrameIterator(std::vector<UINT32> ids)
      : Object({__uuidof(ICoreWebView2FrameInfoCollectionIterator)}), ids_(std::move(ids)) {}
  HRESULT STDMETHODCALLTYPE get_HasCurrent(BOOL* has) override { return give(has, at_ < ids_.size()); }
  HRESULT STDMETHODCALLTYPE GetCurrent(ICoreWebView2FrameInfo** frame) override {
    if (at_ >= ids_.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
    *frame = new FrameInfo(ids_[at_]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    if (at_ < ids_.size()) ++at_;
    *has = at_ < ids_.size();
    return S_OK;
  }

 private:
  std::vector<UINT32> ids_;
  std::size_t at_ = 0;
};

class FrameInfos final : public Object<NotImplemented_ICoreWebView2FrameInfoCollection> {
 public:
  explicit FrameInfos(std::vector<UINT32> ids) : Object({__uuidof(ICoreWebView2FrameInfoCollection)}), ids_(std::move(ids)) {}
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2FrameInfoCollectionIterator** iterator) override {
    *iterator = new FrameIterator(ids_);
    return S_OK;
  }

 private:
  std::vector<UINT32> ids_;
};

class ProcessExtendedInfo final : public Object<NotImplemented_ICoreWebView2ProcessExtendedInfo> {
 public:
  ProcessExtendedInfo(COREWEBVIEW2_PROCESS_KIND kind, DWORD pid, std::vector<UINT32> frames)
      : Object({__uuidof(ICoreWebView2ProcessExtendedInfo)}), kind_(kind), pid_(pid), frames_(std::move(frames)) {}
  HRESULT STDMETHODCALLTYPE get_ProcessInfo(ICoreWebView2ProcessInfo** info) override {
    *info = new ProcessInfo(kind_, pid_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AssociatedFrameInfos(ICoreWebView2FrameInfoCollection** frames) override {
    *frames = new FrameInfos(frames_);
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_KIND kind_;
  DWORD pid_;
  std::vector<UINT32> frames_;
};

// The engine's processes: the browser, a renderer of another site's frame (both this process:
// ending either would end the client) and the main frame's renderer. The IDL's
// ICoreWebView2ProcessExtendedInfo::AssociatedFrameInfos: "the collection of associated FrameInfos
// which are actively running ... in this renderer process".
class ProcessExtendedInfos final : public Object<NotImplemented_ICoreWebView2ProcessExtendedInfoCollection> {
 public:
  ProcessExtendedInfos() : Object({__uuidof(ICoreWebView2ProcessExtendedInfoCollection)}) {
    const DWORD self = GetCurrentProcessId();
    infos_.push_back(new ProcessExtendedInfo(COREWEBVIEW2_PROCESS_KIND_BROWSER, self, {}));
    infos_.push_back(new ProcessExtendedInfo(COREWEBVIEW2_PROCESS_KIND_RENDERER, self, {kMainFrame + 2}));
    infos_.push_back(new ProcessExtendedInfo(COREWEBVIEW2_PROCESS_KIND_RENDERER, GetProcessId(renderer.handle()),
                                             main_renderer_frames()));
  }
  ~ProcessExtendedInfos() override {
    for (ProcessExtendedInfo* info : infos_) info->Release();
  }
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override { return give(count, infos_.size()); }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ProcessExtendedInfo** info) override {
    if (index >= infos_.size()) return E_INVALIDARG;
    infos_[index]->AddRef();
    *info = infos_[index];
    return S_OK;
  }

 private:
  std::vector<ProcessExtendedInfo*> infos_;
};

// The environment as the web view hands it out (ICoreWebView2_2), for its list of processes.
class ProcessEnvironment final : public Object<NotImplemented_ICoreWebView2Environment13> {
 public:
  ProcessEnvironment()
      : Object({__uuidof(ICoreWebView2Environment), __uuidof(ICoreWebView2Environment2), __uuidof(ICoreWebView2Environment3),
                __uuidof(ICoreWebView2Environment4), __uuidof(ICoreWebView2Environment5), __uuidof(ICoreWebView2Environment6),
                __uuidof(ICoreWebView2Environment7), __uuidof(ICoreWebView2Environment8), __uuidof(ICoreWebView2Environment9),
                __uuidof(ICoreWebView2Environment10), __uuidof(ICoreWebView2Environment11),
                __uuidof(ICoreWebView2Environment12), __uuidof(ICoreWebView2Environment13)}) {}
  HRESULT STDMETHODCALLTYPE GetProcessExtendedInfos(ICoreWebView2GetProcessExtendedInfosCompletedHandler* handler) override {
    log("process list");
    handler->AddRef();
    later([handler] {
      auto* list = new ProcessExtendedInfos();
      handler->Invoke(S_OK, list);
      list->Release();
      handler->Release();
    });
    return S_OK;
  }
};

// The texts of a document's headings and paragraphs, one "<tag> <text>" each, as the person reads them.
std::vector<std::string> document_texts(const std::string& html) {
  std::vector<std::string> texts;
  static const std::regex element("<(h1|p)\\b[^>]*>([^<]*)</\\1>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), element); it != std::sregex_iterator(); ++it) {
    texts.push_back((*it)[1].str() + " " + (*it)[2].str());
  }
  return texts;
}

// Runs the event loop for `milliseconds`; false when the client asked to end meanwhile (the
// request to end is left for the client's own loop).
// At least once, however late this thread runs. `renderer_ended` when the main frame's renderer
// ends meanwhile.
bool run_loop_for(DWORD milliseconds, const std::function<void()>& renderer_ended) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  ULONGLONG now = GetTickCount64();
  do {
    const bool watched = renderer.process.hProcess != nullptr && !renderer.ended_reported;
    HANDLE process = renderer.process.hProcess;
    const DWORD woke = MsgWaitForMultipleObjects(watched ? 1 : 0, watched ? &process : nullptr, FALSE,
                                                 static_cast<DWORD>(end > now ? end - now : 0), QS_ALLINPUT);
    if (watched && woke == WAIT_OBJECT_0) {
      renderer.ended_reported = true;
      log("renderer ended");
      renderer_ended();
    }
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    now = GetTickCount64();
  } while (now < end);
  return true;
}

// ---- end of navigations, process failures, keys and the context menu --------------------------

// ---- Screen captures ------------------------------------------------------------------------------

// The frame that called getDisplayMedia(): its address.
class CapturingFrame final : public Object<NotImplemented_ICoreWebView2FrameInfo2> {
 public:
  explicit CapturingFrame(std::string uri)
      : Object({__uuidof(ICoreWebView2FrameInfo), __uuidof(ICoreWebView2FrameInfo2)}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return co_string(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return co_string("", name); }

 private:
  std::string uri_;
};

// ---- New windows: the frame that asked ----
HRESULT NewWindowArgs::get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) {
  *frame = new CapturingFrame(frame_);
  return S_OK;
}
// ---- End ----

// Logs "screen-capture <n> cancel <0|1> handled <0|1> deferral <none|completed>" once the adapter
// is done; not cancelled, the engine would go on to its picker of what to share.
class ScreenCaptureArgs final : public Object<NotImplemented_ICoreWebView2ScreenCaptureStartingEventArgs>,
                                public Reported {
 public:
  ScreenCaptureArgs(int number, std::string frame_uri)
      : Object({__uuidof(ICoreWebView2ScreenCaptureStartingEventArgs)}), number_(number), frame_uri_(std::move(frame_uri)) {}
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel, cancel_); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_OriginalSourceFrameInfo(ICoreWebView2FrameInfo** frame) override {
    *frame = new CapturingFrame(frame_uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override { return defer(this, deferral); }

 private:
  void report(const char* deferral) override {
    log("screen-capture " + std::to_string(number_) + " cancel " + (cancel_ ? "1" : "0") + " handled " +
        (handled_ ? "1" : "0") + " deferral " + deferral);
  }
  int number_;
  std::string frame_uri_;
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
};

// ---- End of screen captures -----------------------------------------------------------------------

// ---- Web messages of pages and frames --------------------------------------------------------------

// A message that a document posted with window.chrome.webview.postMessage: its source is "the URI
// of the document that sent this web message", and a string message is read with
// TryGetWebMessageAsString, which "fails with E_INVALIDARG" for any other kind (WebView2.idl,
// ICoreWebView2WebMessageReceivedEventArgs). "-" in place of the text: a message that is no string.
class WebMessageArgs final : public Object<NotImplemented_ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::string source, std::string text)
      : Object({__uuidof(ICoreWebView2WebMessageReceivedEventArgs)}), source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return co_string(source_, source); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    *text = nullptr;
    if (text_ == "-") return E_INVALIDARG;
    return co_string(text_, text);
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    return co_string(text_ == "-" ? "1" : "\"" + text_ + "\"", json);
  }

 private:
  std::string source_, text_;
};

class FrameCreatedArgs;

// An iframe of the page, as FrameCreated hands it out: it hears the messages its own document posts
// (WebView2.idl, ICoreWebView2Frame2::add_WebMessageReceived) and takes the host's answers
// (PostWebMessageAsJson), logged as "frame <name> message <json>". The web view's FrameCreated is
// raised for the main frame's children; a frame's own (ICoreWebView2Frame7, "Raised when a new
// direct descendant iframe is created") for the frames inside it.
class Frame final : public Object<NotImplemented_ICoreWebView2Frame7> {
 public:
  explicit Frame(std::string name)
      : Object({__uuidof(ICoreWebView2Frame), __uuidof(ICoreWebView2Frame2), __uuidof(ICoreWebView2Frame3),
                __uuidof(ICoreWebView2Frame4), __uuidof(ICoreWebView2Frame5), __uuidof(ICoreWebView2Frame6),
                __uuidof(ICoreWebView2Frame7)}),
        name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameChildFrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return children_.hold(handler, token);
  }
  void child_created(FrameCreatedArgs* args);
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) override { return co_string(name_, name); }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2FrameWebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    log("frame " + name_ + " listens for web messages");
    return messages_.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    log("frame " + name_ + " message " + narrow(json));
    return S_OK;
  }
  void receive(const std::string& source, const std::string& text) {
    auto* args = new WebMessageArgs(source, text);
    messages_.invoke(static_cast<ICoreWebView2Frame*>(this), args);
    args->Release();
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  Held<ICoreWebView2FrameWebMessageReceivedEventHandler> messages_;
  Held<ICoreWebView2FrameChildFrameCreatedEventHandler> children_;
};

class FrameCreatedArgs final : public Object<NotImplemented_ICoreWebView2FrameCreatedEventArgs> {
 public:
  explicit FrameCreatedArgs(Frame* frame) : Object({__uuidof(ICoreWebView2FrameCreatedEventArgs)}), frame_(frame) {}
  HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** frame) override {
    frame_->AddRef();
    *frame = frame_;
    return S_OK;
  }

 private:
  Frame* frame_;
};

void Frame::child_created(FrameCreatedArgs* args) { children_.invoke(static_cast<ICoreWebView2Frame*>(this), args); }

// ---- End of web messages ----------------------------------------------------------------------------

class WebView final : public Object<NotImplemented_ICoreWebView2_27> {
 public:
  WebView()
      : Object({__uuidof(ICoreWebView2), __uuidof(ICoreWebView2_2), __uuidof(ICoreWebView2_3), __uuidof(ICoreWebView2_4),
                __uuidof(ICoreWebView2_5), __uuidof(ICoreWebView2_6), __uuidof(ICoreWebView2_7), __uuidof(ICoreWebView2_8),
                __uuidof(ICoreWebView2_9), __uuidof(ICoreWebView2_10), __uuidof(ICoreWebView2_11), __uuidof(ICoreWebView2_12),
                __uuidof(ICoreWebView2_13), __uuidof(ICoreWebView2_14), __uuidof(ICoreWebView2_15), __uuidof(ICoreWebView2_16),
                __uuidof(ICoreWebView2_17), __uuidof(ICoreWebView2_18), __uuidof(ICoreWebView2_19), __uuidof(ICoreWebView2_20),
                __uuidof(ICoreWebView2_21), __uuidof(ICoreWebView2_22), __uuidof(ICoreWebView2_23), __uuidof(ICoreWebView2_24),
                __uuidof(ICoreWebView2_25), __uuidof(ICoreWebView2_26), __uuidof(ICoreWebView2_27)}),
        number_(++count()) {}
  // An older runtime, without the filter for every frame: VIREL_STANDIN_RUNTIME=without-frame-filters.
  static WebView* make() {
    auto* webview = new WebView();
    webviews().resize(webview->number());
    webviews()[webview->number() - 1] = webview;
    if (environment("VIREL_STANDIN_RUNTIME") == "without-frame-filters") webview->forget(__uuidof(ICoreWebView2_22));
    if (environment("VIREL_STANDIN_RUNTIME") == "without-screen-capture") webview->forget(__uuidof(ICoreWebView2_27));
    return webview;
  }
  ~WebView() override {
    if (handler_ != nullptr) handler_->Release();
    if (content_loading_ != nullptr) content_loading_->Release();
    webviews()[number_ - 1] = nullptr;
    for (IUnknown* handler : {static_cast<IUnknown*>(permission_), static_cast<IUnknown*>(new_window_),
                              static_cast<IUnknown*>(close_requested_), static_cast<IUnknown*>(frame_navigation_)}) {
      if (handler != nullptr) handler->Release();
    }
  }
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = new Settings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    log("filter " + narrow(uri) + " context " + std::to_string(context) + " main-frame-only");
    filters_.push_back({narrow(uri), COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    log("webview " + std::to_string(number_) + " filter " + narrow(uri) + " kinds " + std::to_string(static_cast<unsigned>(kinds)));
    log("filter " + narrow(uri) + " context " + std::to_string(context) + " kinds " +
        std::to_string(static_cast<unsigned>(kinds)));
    filters_.push_back({narrow(uri), kinds});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override {
    log("listens for content loading");
    handler->AddRef();
    content_loading_ = handler;
    token->value = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    handler->AddRef();
    handler_ = handler;
    token->value = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    const std::string text = narrow(script);
    std::smatch key;
    if (std::regex_search(text, key, std::regex("[0-9a-f]{32}"))) bridge_key = key.str();
    log("script " + std::to_string(text.size()) + " bytes, key " + (bridge_key.empty() ? "missing" : "present"));
    // "This method runs asynchronously, and you must wait for the completion handler to finish
    // before the injected script is ready to run" (WebView2.idl, AddScriptToExecuteOnDocumentCreated):
    // a document that starts before then runs without it.
    if (handler != nullptr) handler->AddRef();
    AddRef();
    later([this, handler] {
      bridged_ = true;
      log("webview " + std::to_string(number_) + " bridge in place");
      if (handler != nullptr) {
        handler->Invoke(S_OK, L"script-1");
        handler->Release();
      }
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (closed_) return refuse_closed("navigate " + narrow(uri));
    if (controller_closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    log("navigate " + narrow(uri));
    if (!bridged_) log("webview " + std::to_string(number_) + " loads a document without the bridge");
    begin_navigation(narrow(uri), false);
    // The events are played once, by the first web view that opens a page.
    static bool played = false;
    if (!std::exchange(played, true)) {
      AddRef();
      later([this] {
        play();
        Release();
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override { return S_OK; }

  // ---- Permission requests, new windows and closing requests ----
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return listen(permission_, handler, token, "permission requests");
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return listen(new_window_, handler, token, "new-window requests");
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return listen(close_requested_, handler, token, "window-close requests");
  }
  // ---- Downloads and navigations ----
  // Every handler added hears the event (the adapter's downloads and its recovery both listen).
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
    if (!download_starting_) log("webview " + std::to_string(number_) + " listens for downloads");
    return download_starting_.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override {
    return listen(frame_navigation_, handler, token, "frame navigations");
  }
  // ---- End ----
  static int& count() {
    static int made = 0;
    return made;
  }
  static WebView*& nth(int number);
  // The main window's web view: the latest one made for it.
  static WebView*& main_view() {
    static WebView* view = nullptr;
    return view;
  }
  bool closed() const { return closed_; }
  int number() const { return number_; }
  void request_close() {
    log("webview " + std::to_string(number_) + " asks to close");
    if (close_requested_ != nullptr) close_requested_->Invoke(this, nullptr);
  }
  // ---- End ----

  // ---- New windows and a page's own navigations ----
  HWND host = nullptr;  // the window its controller is in
  // WebView2.idl, ICoreWebView2NewWindowRequestedEventArgs::put_NewWindow: "Once the NewWindow is
  // set the underlying web contents of this CoreWebView2 will be replaced" and "methods which should
  // affect the new web contents like add_WebResourceRequested have to be called after setting
  // NewWindow": what filtered its requests before is gone with the contents.
  void replace_contents() {
    log("webview " + std::to_string(number_) + " contents replaced, filters dropped " + std::to_string(filters_.size()));
    filters_.clear();
  }
  // The engine navigates the new window to the address its opener asked for, once it has it.
  void navigate_as_new_window(const std::string& uri) {
    AddRef();
    later([this, uri] {
      load_document(uri, true, {});
      Release();
    });
  }
  // A navigation of the main frame: not cancelled, its content loads and completes (WebView2.idl,
  // add_ContentLoading: it "follows the NavigationStarting and SourceChanged events and precedes the
  // HistoryChanged and NavigationCompleted events").
  bool load_document(const std::string& uri, bool user, std::vector<std::pair<std::string, std::string>> headers) {
    const UINT64 id = ++last_navigation_;
    auto* args = new NavigationStartingArgs(uri, id, user, std::move(headers));
    navigation_starting_.invoke(this, args);
    const bool cancelled = args->cancel_ != FALSE;
    args->Release();
    log("webview " + std::to_string(number_) + " navigation " + uri + (cancelled ? " cancelled" : " started"));
    if (cancelled) return false;
    current_navigation_ = id;
    source_ = uri;
    if (content_loading_ != nullptr) content_loading_->Invoke(this, nullptr);
    complete_navigation(id, TRUE, 0, 200);
    return true;
  }
  // A request of the page's, raised as the engine raises it (WebView2.idl,
  // AddWebResourceRequestedFilter: "Adds a URI and resource context filter for the
  // WebResourceRequested event"): only when a filter matches.
  void request_if_filtered(int number, ICoreWebView2WebResourceRequest* request, const std::string& uri) {
    auto* args = new RequestArgs(number, request);
    const bool filtered = asks_for(uri, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
    if (filtered && handler_ != nullptr) handler_->Invoke(this, args);
    if (!args->deferred) args->report();
    args->Release();
  }
  // WebView2.idl, add_DocumentTitleChanged: it "runs when the DocumentTitle property of the WebView
  // changes".
  void set_title(const std::string& title) {
    title_ = title;
    title_changed_.invoke(this, static_cast<IUnknown*>(nullptr));
    wchar_t text[512] = {};
    if (host != nullptr) GetWindowTextW(host, text, 511);
    log("webview " + std::to_string(number_) + " window title " + narrow(text));
  }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return title_changed_.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override { return co_string(title_, title); }
  // The Referer the engine gives a navigation that the page starts: its document's address; a
  // document of no address of its own (about:blank, data:) gives none.
  std::vector<std::pair<std::string, std::string>> page_referrer() const {
    if (source_.starts_with("about:") || source_.starts_with("data:")) return {};
    return {{"Referer", source_}};
  }
  Held<ICoreWebView2DocumentTitleChangedEventHandler> title_changed_;
  std::string title_;
  // ---- End of new windows ----

 private:
  template <class Handler>
  HRESULT listen(Handler*& slot, Handler* handler, EventRegistrationToken* token, const char* what) {
    log("webview " + std::to_string(number_) + " listens for " + what);
    handler->AddRef();
    if (slot != nullptr) slot->Release();
    slot = handler;
    token->value = 10;
    return S_OK;
  }
  ICoreWebView2PermissionRequestedEventHandler* permission_ = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* new_window_ = nullptr;
  ICoreWebView2WindowCloseRequestedEventHandler* close_requested_ = nullptr;
  int number_;
  // ---- navigations, process failures, keys and the context menu ----
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return navigation_starting_.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return navigation_completed_.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return process_failed_.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(ICoreWebView2ContextMenuRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return context_menu_.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override {
    const std::string text = narrow(html);
    if (closed_) return refuse_closed("navigate-to-string");
    log("navigate-to-string " + std::to_string(text.size()) + " bytes");
    for (const std::string& line : document_texts(text)) log("document " + line);
    document_ = text;
    begin_navigation("about:blank", true);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (closed_) return refuse_closed("reload");
    log(number_ == 1 ? std::string("reload") : "reload webview " + std::to_string(number_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    log("stop");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return co_string(source_, uri); }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) override {
    *can = FALSE;  // the stand-in keeps no history
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) override {
    *can = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GoBack() override {
    log("go-back");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GoForward() override {
    log("go-forward");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters,
                                                       ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) override {
    log("devtools " + narrow(method) + " " + narrow(parameters));
    if (handler != nullptr) handler->Invoke(S_OK, L"{}");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override {
    *environment = new ProcessEnvironment();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* id) override {
    *id = main_frame_of(number_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND kind) override {
    log("print-ui " + std::to_string(kind));
    return S_OK;
  }

 private:
  // A navigation's NavigationStarting on the loop's next turn; `completes`: and its success after.
  void begin_navigation(std::string uri, bool completes) {
    const UINT64 id = ++last_navigation_;
    AddRef();
    later([this, uri, id, completes] {
      if (start_navigation(uri, id) && !download_answer(uri, id) && completes) complete_navigation(id, TRUE, 0, 0);
      Release();
    });
  }
  // Raises NavigationStarting; false when the adapter cancelled the navigation. One that the page
  // starts (`by_page`) is no user gesture and carries the page's Referer; one of the API is the
  // person's.
  bool start_navigation(const std::string& uri, UINT64 id, bool by_page = false) {
    auto* args = by_page ? new NavigationStartingArgs(uri, id, false, page_referrer())
                         : new NavigationStartingArgs(uri, id, true);
    navigation_starting_.invoke(this, args);
    const bool cancelled = args->cancel_ != FALSE;
    args->Release();
    log("navigation " + std::to_string(id) + " " + uri + (cancelled ? " cancelled" : " started"));
    if (cancelled) {
      complete_navigation(id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
      return false;
    }
    current_navigation_ = id;
    if (!downloads_at_.contains(uri)) source_ = uri;  // a download keeps the page
    return true;
  }
  // A navigation that a page started (a link, a form, a script), not one of the host's calls. The
  // engine turns one to an about: address other than about:blank and about:srcdoc into
  // about:blank#blocked before anyone sees it: the engine's public feedback on page navigations to
  // about: addresses (NavigationStarting never names them).
  void page_navigation(std::string uri) {
    const bool about = uri.starts_with("about:");
    if (about && !uri.starts_with("about:blank") && !uri.starts_with("about:srcdoc")) uri = "about:blank#blocked";
    const UINT64 id = ++last_navigation_;
    if (!start_navigation(uri, id) || download_answer(uri, id)) return;
    if (uri.starts_with("about:")) return complete_navigation(id, TRUE, 0, 0);  // the blank page loads
    // A name of the .invalid domain never resolves (RFC 6761).
    if (std::regex_search(uri, std::regex("^https?://[^/?#]*\\.invalid([:/?#]|$)", std::regex::icase))) {
      complete_navigation(id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0);
    }
  }
  // A navigation whose answer the server sends as a download: the engine raises DownloadStarting,
  // and the navigation ends unsuccessful, with an aborted connection and no HTTP status (the IDL's
  // NavigationCompleted IsSuccess: FALSE when "the load for the navigation did not reach the
  // expected completion for any reason"), the page staying as it was.
  bool download_answer(const std::string& uri, UINT64 id) {
    const auto found = downloads_at_.find(uri);
    if (found == downloads_at_.end()) return false;
    const int number = found->second.next++;
    auto* operation = new DownloadOperation(number, uri, found->second.mime);
    downloads_.push_back(operation);
    log("download " + std::to_string(number) + " starts from the navigation to " + uri);
    auto* args = new DownloadArgs(operation, found->second.path);
    download_starting_.invoke(static_cast<ICoreWebView2*>(this), args);
    args->returned();
    args->Release();
    complete_navigation(id, FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 0);
    return true;
  }
  // The person presses the button of the document NavigateToString showed: a GET form without
  // fields goes to its action with an empty query.
  void press_button() {
    std::smatch action;
    if (!std::regex_search(document_, action, std::regex("<form[^>]*action=\"([^\"]*)\""))) {
      log("press-retry: the document has no form");
      return;
    }
    page_navigation(action[1].str() + "?");
  }
  void complete_navigation(UINT64 id, BOOL success, int error, int http) {
    auto* args = new NavigationCompletedArgs(id, success, error, http);
    navigation_completed_.invoke(this, args);
    args->Release();
  }
  void fail_process(int kind) {
    auto* args = new ProcessFailedArgs(kind);
    process_failed_.invoke(this, args);
    args->Release();
  }
  // The IDL's COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED: "The WebView automatically
  // moves to the Closed state. The app has to recreate a new WebView to recover from this failure."
  // Every web view of the engine hears it; a closed one refuses what it is asked.
  static void end_browser_process() {
    std::vector<WebView*> open;
    for (WebView* webview : webviews()) {
      if (webview != nullptr && !webview->closed_) open.push_back(webview);
    }
    for (WebView* webview : open) {
      webview->closed_ = true;
      webview->AddRef();
    }
    for (WebView* webview : open) {
      webview->fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
      webview->Release();
    }
  }
  // The main frame's renderer ended: every web view whose main frame it ran hears it.
  static void end_renderer() {
    std::vector<WebView*> open;
    for (WebView* webview : webviews()) {
      if (webview != nullptr && !webview->closed_) open.push_back(webview);
    }
    for (WebView* webview : open) webview->AddRef();
    for (WebView* webview : open) {
      webview->fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
      webview->Release();
    }
  }
  HRESULT refuse_closed(const std::string& call) {
    log("webview " + std::to_string(number_) + " is closed: " + call);
    return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  // The key with the modifiers held as the thread's keyboard state says.
  void press(const std::vector<std::string>& f) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    BYTE pressed[256];
    std::memcpy(pressed, keys, sizeof keys);
    bool alt = false;
    for (std::size_t i = 2; i < f.size(); ++i) {
      const int modifier = f[i] == "ctrl" ? VK_CONTROL : f[i] == "shift" ? VK_SHIFT : f[i] == "alt" ? VK_MENU : 0;
      if (modifier != 0) pressed[modifier] = 0x80;
      alt = alt || modifier == VK_MENU;
    }
    SetKeyboardState(pressed);
    const bool held = std::find(f.begin() + 2, f.end(), "held") != f.end();
    auto* args = new KeyArgs(static_cast<UINT>(std::stoul(f[1])), alt, held);
    key_handler.invoke(the_controller, args);
    log("key " + f[1] + " handled " + (args->handled_ ? "1" : "0"));
    args->Release();
    SetKeyboardState(keys);
  }
  void open_menu(const std::vector<std::string>& f) {
    auto* items = new MenuItems(split(f[3], ','));
    items->AddRef();
    auto* args = new MenuArgs(items, new MenuTarget(f[1], f[2]));
    context_menu_.invoke(this, args);
    log("context-menu kept " + items->names());
    args->Release();
    items->Release();
  }
  Held<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
  Held<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
  Held<ICoreWebView2ProcessFailedEventHandler> process_failed_;
  Held<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_;
  UINT64 last_navigation_ = 0;
  UINT64 current_navigation_ = 0;
  std::string source_ = "about:blank";
  std::string document_;  // the last one NavigateToString showed
  bool closed_ = false;   // the browser process ended under it
  struct DownloadAddress {
    std::string path;  // suggested
    std::string mime;
    int next;          // the number of the next download from it
  };
  static inline std::map<std::string, DownloadAddress> downloads_at_;  // addresses the server answers with a download
  // ---- end of navigations, process failures, keys and the context menu ----

  // The start page's content begins to load, then the events of the test follow.
  void play() {
    if (content_loading_ != nullptr) content_loading_->Invoke(this, nullptr);
    std::ifstream in(environment("VIREL_STANDIN_EVENTS"), std::ios::binary);
    int& number = request_count();
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> f = split(line, '\t');
      if (f.empty()) continue;
      if (f[0] == "request" && f.size() >= 3) {
        if (f.size() == 3) f.emplace_back();  // an empty body
        auto* args = new RequestArgs(++number, new Request(f[1], f[2], f[3], headers_from(f, 4)));
        log("request " + std::to_string(number) + " " + f[1] + " " + f[2]);
        if (handler_ != nullptr) handler_->Invoke(this, args);
        if (!args->deferred) args->report();
        args->Release();
      } else if (f[0] == "resize" && f.size() == 3) {
        SetWindowPos(parent_window, nullptr, 0, 0, std::stoi(f[1]), std::stoi(f[2]), SWP_NOMOVE | SWP_NOZORDER);
      } else if (f[0] == "minimise" || f[0] == "restore") {
        ShowWindow(parent_window, f[0] == "minimise" ? SW_MINIMIZE : SW_RESTORE);
      } else if (f[0] == "close") {
        PostMessageW(parent_window, WM_CLOSE, 0, 0);
      } else if (f[0] == "dpi" && f.size() == 6) {
        const WORD dpi = static_cast<WORD>(std::stoi(f[1]));
        RECT suggested{std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[2]) + std::stoi(f[4]), std::stoi(f[3]) + std::stoi(f[5])};
        SendMessageW(parent_window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      } else if (f[0] == "permission" && f.size() == 4) {
        COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
        for (const auto& [name, known] : kPermissionKinds) {
          if (f[1] == name) kind = known;
        }
        auto* args = new PermissionArgs(++permissions_, kind, f[2], f[3] == "1");
        log("permission " + std::to_string(permissions_) + " " + f[1] + " " + f[2]);
        if (permission_ != nullptr) permission_->Invoke(this, args);
        args->returned();
        args->Release();
      } else if (f[0] == "new-window" && (f.size() == 3 || f.size() == 4 || f.size() == 6)) {
        auto* args = f.size() == 6 ? new NewWindowArgs(++new_windows_, f[1], f[2] == "1", f[3], std::stoul(f[4]),
                                                       std::stoul(f[5]))
                                   : new NewWindowArgs(++new_windows_, f[1], f[2] == "1", f.size() == 4 ? f[3] : source_);
        log("new-window " + std::to_string(new_windows_) + " " + f[1]);
        if (new_window_ != nullptr) new_window_->Invoke(this, args);
        args->returned();
        args->Release();
      } else if (f[0] == "navigation-by" && f.size() >= 4) {
        if (WebView* target = nth(std::stoi(f[1]))) target->load_document(f[2], f[3] == "1", headers_from(f, 4));
      } else if (f[0] == "popup-request" && f.size() >= 4) {
        if (f.size() == 4) f.emplace_back();  // an empty body
        log("request " + std::to_string(++number) + " " + f[2] + " " + f[3] + " in webview " + f[1]);
        if (WebView* target = nth(std::stoi(f[1]))) {
          target->request_if_filtered(number, new Request(f[2], f[3], f[4], headers_from(f, 5)), f[3]);
        }
      } else if (f[0] == "title" && f.size() == 3) {
        if (WebView* target = nth(std::stoi(f[1]))) target->set_title(f[2]);
      } else if (f[0] == "window-close" && f.size() == 2) {
        if (WebView* target = nth(std::stoi(f[1]))) target->request_close();
      } else if (f[0] == "settle") {
        settle();
      } else if (f[0] == "menu") {
        if (GetMenu(parent_window) == nullptr) log("menu none");
        log_menu(GetMenu(parent_window), "");
      } else if (f[0] == "menu-click" && f.size() >= 2) {
        click_menu_item(std::vector<std::string>(f.begin() + 1, f.end()));
      } else if (f[0] == "download" && f.size() == 5) {
        auto* operation = new DownloadOperation(std::stoi(f[1]), f[2], f[4]);
        downloads_.push_back(operation);
        auto* args = new DownloadArgs(operation, f[3]);
        download_starting_.invoke(static_cast<ICoreWebView2*>(this), args);
        args->returned();
        args->Release();
      } else if (f[0] == "progress" && f.size() == 3) {
        if (auto* operation = download(std::stoi(f[1]))) operation->write(std::stoll(f[2]));
      } else if ((f[0] == "complete" || f[0] == "resume") && f.size() == 2) {
        const auto state = f[0] == "complete" ? COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED : COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
        if (auto* operation = download(std::stoi(f[1]))) operation->end(state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE);
      } else if (f[0] == "interrupt" && f.size() == 3) {
        if (auto* operation = download(std::stoi(f[1]))) {
          operation->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                         static_cast<COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON>(std::stoi(f[2])));
        }
      } else if ((f[0] == "navigation" || f[0] == "frame-navigation") && f.size() == 2) {
        auto* args = new NavigationStartingArgs(f[1], ++last_navigation_, false, page_referrer());
        if (f[0] == "navigation") {
          navigation_starting_.invoke(this, args);
        } else if (frame_navigation_ != nullptr) {
          frame_navigation_->Invoke(this, args);
        }
        log(f[0] + " " + f[1] + " cancel " + (args->cancel_ ? "1" : "0"));
        args->Release();
      } else if (f[0] == "click" && f.size() == 3) {
        // What the system sends the parent of the window that the person clicked into.
        SendMessageW(parent_window, WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0),
                     MAKELPARAM(std::stoi(f[1]), std::stoi(f[2])));
      } else if (f[0] == "hold" && f.size() == 2) {
        hold(f[1]);
      } else if (f[0] == "window-state") {
        // How the person sees the client's window now.
        log(std::string("window-state foreground ") + (GetForegroundWindow() == parent_window ? "1" : "0") + " iconic " +
            (IsIconic(parent_window) ? "1" : "0"));
      } else if (f[0] == "navigation-starting" && f.size() == 2) {
        main_view()->page_navigation(f[1]);
      } else if (f[0] == "navigation-completed" && f.size() == 4) {
        WebView* view = main_view();
        view->complete_navigation(view->current_navigation_, std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]));
      } else if (f[0] == "press-retry") {
        main_view()->press_button();
      } else if (f[0] == "download-link" && f.size() == 5) {
        downloads_at_[f[2]] = DownloadAddress{f[3], f[4], std::stoi(f[1])};
        main_view()->page_navigation(f[2]);
      } else if (f[0] == "process-failed" && (f.size() == 2 || f.size() == 3)) {
        if (std::stoi(f[1]) == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
          end_browser_process();
        } else if (WebView* view = f.size() == 3 ? nth(std::stoi(f[2])) : main_view()) {
          view->fail_process(std::stoi(f[1]));
        }
      } else if (f[0] == "key" && f.size() >= 2) {
        press(f);
      } else if (f[0] == "context-menu" && f.size() == 4) {
        open_menu(f);
      } else if (f[0] == "wait" && f.size() == 2) {
        if (!run_loop_for(static_cast<DWORD>(std::stoul(f[1])), [] { end_renderer(); })) return;
      } else if (f[0] == "screen-capture" && f.size() == 2) {
        capture_screen(f[1]);
      } else if (f[0] == "fetch" && f.size() >= 4) {
        if (f.size() == 4) f.emplace_back();  // an empty body
        fetch(f);
      } else if (f[0] == "worker-request" && f.size() >= 3) {
        worker_request(f[1], f[2]);
      } else if (f[0] == "frame-created" && (f.size() == 2 || f.size() == 3)) {
        create_frame(f[1], f.size() == 3 ? f[2] : "");
      } else if (f[0] == "web-message" && f.size() == 4) {
        post_message(f[1], f[2], f[3]);
      }
    }
  }
  ICoreWebView2WebResourceRequestedEventHandler* handler_ = nullptr;
  ICoreWebView2ContentLoadingEventHandler* content_loading_ = nullptr;
  int permissions_ = 0;   // permission requests raised
  int new_windows_ = 0;   // new-window requests raised

  // ---- Downloads and navigations ----
  DownloadOperation* download(int number) {
    for (DownloadOperation* operation : downloads_) {
      if (operation->number == number) return operation;
    }
    return nullptr;
  }
  Held<ICoreWebView2DownloadStartingEventHandler> download_starting_;
  ICoreWebView2NavigationStartingEventHandler* frame_navigation_ = nullptr;
  std::vector<DownloadOperation*> downloads_;  // kept for the stand-in's life

  // ---- Web messages of the page and its frames ----
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    log("webview " + std::to_string(number_) + " listens for web messages");
    return messages_.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return frame_created_.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    if (controller_closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    log("webview " + std::to_string(number_) + " message " + narrow(json));
    return S_OK;
  }
  // frame-created <name> [<parent>]: an iframe is added to the page, or inside the frame <parent>. web-message <main|frame name> <source>
  // <text>: the main frame's document, or that frame's, posts a message; "{key}" in it becomes the
  // bridge's key.
  void create_frame(const std::string& name, const std::string& parent) {
    auto* frame = new Frame(name);
    auto* args = new FrameCreatedArgs(frame);
    if (parent.empty()) {
      frame_created_.invoke(static_cast<ICoreWebView2*>(this), args);
    } else {
      for (Frame* outer : frames_) {
        if (outer->name() == parent) outer->child_created(args);
      }
    }
    frames_.push_back(frame);
    args->Release();
  }
  void post_message(const std::string& from, const std::string& source, std::string text) {
    if (const std::size_t at = text.find("{key}"); at != std::string::npos) text.replace(at, 5, bridge_key);
    if (from == "main") {
      auto* args = new WebMessageArgs(source, text);
      messages_.invoke(static_cast<ICoreWebView2*>(this), args);
      args->Release();
      return;
    }
    for (Frame* frame : frames_) {
      if (frame->name() == from) frame->receive(source, text);
    }
  }
  Held<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  Held<ICoreWebView2FrameCreatedEventHandler> frame_created_;
  std::vector<Frame*> frames_;  // kept for the stand-in's life

  // ---- Requests of our hosts: filters, workers, a page's fetch under CORS ----
 public:
  // Requests raised so far, of every web view: each has its number in the log.
  static int& request_count() {
    static int count = 0;
    return count;
  }
  bool controller_closed = false;  // its controller was closed

 private:
  struct Filter {
    std::string pattern;
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds;
  };
  // The engine matches a filter as a wildcard over the whole address ("*" any run of characters;
  // WebView2.idl, AddWebResourceRequestedFilterWithRequestSourceKinds, the table of examples).
  static bool matches(const std::string& pattern, const std::string& uri) {
    std::size_t p = 0, u = 0, star = std::string::npos, resume = 0;
    while (u < uri.size()) {
      if (p < pattern.size() && pattern[p] == '*') {
        star = p++;
        resume = u;
      } else if (p < pattern.size() && pattern[p] == uri[u]) {
        ++p;
        ++u;
      } else if (star != std::string::npos) {
        p = star + 1;
        u = ++resume;
      } else {
        return false;
      }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
  }
  bool asks_for(const std::string& uri, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kind) const {
    for (const Filter& filter : filters_) {
      if ((filter.kinds & kind) != 0 && matches(filter.pattern, uri)) return true;
    }
    return false;
  }
  // Raises one request on this web view; `answered` hears the response (none: nullptr).
  void raise(Request* request, const std::string& what, std::function<void(Response*)> answered) {
    const int n = ++request_count();
    auto* args = new RequestArgs(n, request);
    log("request " + std::to_string(n) + " " + what);
    args->answered = std::move(answered);
    if (handler_ != nullptr) handler_->Invoke(this, args);
    if (!args->deferred) args->report();
    args->Release();
  }
  // A service worker's request: "their WebResourceRequested may be raised for any CoreWebView2 that
  // has appropriate filters added in the same CoreWebView2Profile" (WebView2.idl,
  // AddWebResourceRequestedFilterWithRequestSourceKinds). Every web view of the stand-in shares one
  // profile, so each that asks for service workers hears it.
  static void worker_request(const std::string& method, const std::string& uri) {
    for (WebView* webview : webviews()) {
      if (webview == nullptr || webview->controller_closed ||
          !webview->asks_for(uri, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER)) {
        continue;
      }
      webview->raise(new Request(method, uri, "", {}),
                     "webview " + std::to_string(webview->number()) + " service-worker " + method + " " + uri, nullptr);
    }
  }

  // A page's fetch() of an address, as the engine runs it under the Fetch Standard's CORS protocol,
  // in which the responses of intercepted requests take part as a server's would (WebView2.idl:
  // "The app needs to set the appropriate access headers in its WebResourceRequested event handler
  // to allow CORS requests"):
  // - a cross-origin request with a header that is not CORS-safelisted, or a method other than GET,
  //   HEAD and POST, is preceded by a preflight (Fetch, "CORS-preflight fetch"): an OPTIONS request
  //   with Origin, Access-Control-Request-Method and the lower-cased, sorted names in
  //   Access-Control-Request-Headers, and none of the request's own headers or body; the engine
  //   raises WebResourceRequested for it as for any request of a filtered address (the engine's
  //   public feedback reports of OPTIONS requests reaching the handler). It passes with a 2xx status,
  //   the page's origin in Access-Control-Allow-Origin and the method and names allowed (Fetch,
  //   "CORS check" and "CORS-preflight fetch" steps);
  // - the request itself carries Origin; its response passes the CORS check only with the page's
  //   origin in Access-Control-Allow-Origin, or the page gets a network error;
  // - with VIREL_STANDIN_RUNTIME=posts-without-content a cross-origin POST reaches the handler with
  //   null Content (the engine's public feedback report of a cross-origin POST raised in
  //   WebResourceRequested without its Content; the request there lacked Origin too, which the
  //   shell refuses as it does a missing body).
  // Logs "fetch <n> preflight passed|failed", then "fetch <n> answered <status> <body in hex>" or
  // "fetch <n> failed the CORS check".
  // Fields: fetch <page origin> <method> <url> <body> [<name: value>]...
  void fetch(const std::vector<std::string>& f) {
    const int n = ++fetches_;
    const std::string& origin = f[1];
    const std::string& method = f[2];
    const std::string& uri = f[3];
    std::vector<std::pair<std::string, std::string>> headers;
    for (std::size_t i = 5; i < f.size(); ++i) {
      const std::size_t colon = f[i].find(": ");
      std::string value = f[i].substr(colon + 2);
      if (const std::size_t at = value.find("{key}"); at != std::string::npos) value.replace(at, 5, bridge_key);
      headers.emplace_back(f[i].substr(0, colon), value);
    }
    const std::size_t scheme_end = uri.find("://");
    const std::string target = uri.substr(0, uri.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3));
    const bool cross_origin = target != origin;
    std::vector<std::string> unsafe;  // Fetch, "CORS-unsafe request-header names"
    for (const auto& [name, value] : headers) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool safelisted = lower == "accept" || lower == "accept-language" || lower == "content-language" ||
                              (lower == "content-type" && (value == "text/plain" || value == "text/plain;charset=UTF-8" ||
                                                           value == "application/x-www-form-urlencoded"));
      if (!safelisted) unsafe.push_back(lower);
    }
    std::sort(unsafe.begin(), unsafe.end());
    const bool simple_method = method == "GET" || method == "HEAD" || method == "POST";
    const auto send = [this, n, origin, method, uri, headers, cross_origin, body = f[4]] {
      std::vector<std::pair<std::string, std::string>> sent = headers;
      sent.emplace_back("Origin", origin);
      auto* request = new Request(method, uri, body, sent);
      request->without_content =
          cross_origin && method == "POST" && environment("VIREL_STANDIN_RUNTIME") == "posts-without-content";
      raise(request, method + " " + uri, [n, origin, cross_origin](Response* response) {
        if (response == nullptr || (cross_origin && response->header("Access-Control-Allow-Origin") != origin)) {
          return log("fetch " + std::to_string(n) + " failed the CORS check");
        }
        log("fetch " + std::to_string(n) + " answered " + std::to_string(response->status) + " " +
            virel::win32::test::hex(response->body()));
      });
    };
    if (!cross_origin || (unsafe.empty() && simple_method)) return send();
    std::string names;
    for (const std::string& name : unsafe) names += (names.empty() ? "" : ",") + name;
    std::vector<std::pair<std::string, std::string>> asked = {{"Origin", origin}, {"Access-Control-Request-Method", method}};
    if (!names.empty()) asked.emplace_back("Access-Control-Request-Headers", names);
    raise(new Request("OPTIONS", uri, "", asked), "OPTIONS " + uri, [n, origin, method, unsafe, send](Response* response) {
      const auto listed = [](const std::optional<std::string>& list, const std::string& name) {
        if (!list) return false;
        for (const std::string& item : split(*list, ',')) {
          const std::size_t first = item.find_first_not_of(' ');
          const std::size_t last = item.find_last_not_of(' ');
          if (first != std::string::npos && lstrcmpiA(item.substr(first, last - first + 1).c_str(), name.c_str()) == 0) {
            return true;
          }
        }
        return false;
      };
      bool passed = response != nullptr && response->status >= 200 && response->status < 300 &&
                    response->header("Access-Control-Allow-Origin") == origin &&
                    (method == "GET" || method == "HEAD" || method == "POST" ||
                     listed(response->header("Access-Control-Allow-Methods"), method));
      for (const std::string& name : unsafe) passed = passed && listed(response->header("Access-Control-Allow-Headers"), name);
      log("fetch " + std::to_string(n) + " preflight " + (passed ? "passed" : "failed"));
      if (passed) send();
    });
  }
  std::vector<Filter> filters_;
  bool bridged_ = false;
  int fetches_ = 0;

  // ---- Screen captures ----
  HRESULT STDMETHODCALLTYPE add_ScreenCaptureStarting(ICoreWebView2ScreenCaptureStartingEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    log("webview " + std::to_string(number_) + " listens for screen captures");
    return screen_capture_.hold(handler, token);
  }
  void capture_screen(const std::string& frame_uri) {
    auto* args = new ScreenCaptureArgs(++screen_captures_, frame_uri);
    log("screen-capture " + std::to_string(screen_captures_) + " " + frame_uri);
    screen_capture_.invoke(static_cast<ICoreWebView2*>(this), args);
    args->returned();
    args->Release();
  }
  Held<ICoreWebView2ScreenCaptureStartingEventHandler> screen_capture_;
  int screen_captures_ = 0;
  // ---- End of screen captures ----
};

// ---- Permission requests, new windows and closing requests ----
// The web views made so far, by number; a web view released is gone from it.
std::vector<WebView*>& webviews() {
  static std::vector<WebView*> all;
  return all;
}
WebView*& WebView::nth(int number) {
  static WebView* none = nullptr;
  return number >= 1 && number <= static_cast<int>(webviews().size()) ? webviews()[number - 1] : none;
}
std::string webview_name(ICoreWebView2* webview) {
  return "webview " + std::to_string(static_cast<WebView*>(webview)->number());
}
void load_new_window(ICoreWebView2* webview, const std::string& uri) {
  log(webview_name(webview) + " loads " + uri);
  static_cast<WebView*>(webview)->navigate_as_new_window(uri);
}
void replace_contents(ICoreWebView2* webview) { static_cast<WebView*>(webview)->replace_contents(); }
// ---- End ----

std::vector<UINT32> main_renderer_frames() {
  std::vector<UINT32> frames;
  for (const WebView* webview : webviews()) {
    if (webview != nullptr && !webview->closed()) frames.push_back(main_frame_of(webview->number()));
  }
  frames.push_back(kMainFrame + 1);  // a child frame of the page
  return frames;
}

class Controller final : public Object<NotImplemented_ICoreWebView2Controller4> {
 public:
  explicit Controller(HWND parent)
      : Object({__uuidof(ICoreWebView2Controller), __uuidof(ICoreWebView2Controller2), __uuidof(ICoreWebView2Controller3),
                __uuidof(ICoreWebView2Controller4)}),
        webview_(WebView::make()),
        parent_(parent) {
    if (parent == parent_window) WebView::main_view() = webview_;
    webview_->host = parent;
  }
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allowed) override {
    log(std::string("setting AllowExternalDrop ") + (allowed ? "1" : "0"));
    return S_OK;
  }
  ~Controller() override { webview_->Release(); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (after_close("put_Bounds")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    RECT client{};
    GetClientRect(parent_, &client);
    log("bounds " + std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
        std::to_string(bounds.right) + " " + std::to_string(bounds.bottom) + " client " +
        std::to_string(client.right) + " " + std::to_string(client.bottom));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    if (after_close("put_IsVisible")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    log(std::string("visible ") + (visible ? "1" : "0"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    if (after_close("MoveFocus")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    log("focus " + std::to_string(reason));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    if (after_close("NotifyParentWindowPositionChanged")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    return S_OK;
  }
  // ---- keys ----
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    // The key events of the test are the main window's: its latest controller's.
    if (parent_ != parent_window) {
      token->value = 0;
      return S_OK;
    }
    if (the_controller != this) key_handler.clear();
    the_controller = this;
    return key_handler.hold(handler, token);
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override {
    *factor = zoom_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
    zoom_ = factor;
    log("zoom " + std::to_string(factor));
    return S_OK;
  }
  double zoom_ = 1.0;
  // ---- end of keys ----
  // "After running Close, most methods will fail and event handlers stop running" (WebView2.idl,
  // ICoreWebView2Controller::Close); a parent window destroyed first has taken the engine's window
  // with it, so the log says which came first.
  HRESULT STDMETHODCALLTYPE Close() override {
    if (webview_->controller_closed) return after_close("Close") ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
    log("close");
    log(std::string("close ") + (IsWindow(parent_) ? "while its window exists" : "after its window was destroyed"));
    log(webview_name(webview_) + " closed");
    webview_->controller_closed = true;
    return S_OK;
  }
  bool after_close(const char* call) const {
    if (webview_->controller_closed) log(std::string("call after close: ") + call);
    return webview_->controller_closed;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    webview_->AddRef();
    *webview = webview_;
    return S_OK;
  }

 private:
  WebView* webview_;
  HWND parent_;
};

// Where the window that gets a controller is, and the work area of its monitor, in the client's
// (physical) pixels: "window <left> <top> <width> <height> work <left> <top> <width> <height>".
void log_placement(HWND window) {
  RECT outer{};
  GetWindowRect(window, &outer);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  log("window " + std::to_string(outer.left) + " " + std::to_string(outer.top) + " " +
      std::to_string(outer.right - outer.left) + " " + std::to_string(outer.bottom - outer.top) + " work " +
      std::to_string(work.left) + " " + std::to_string(work.top) + " " + std::to_string(work.right - work.left) + " " +
      std::to_string(work.bottom - work.top));
}

// ---- New windows: the private window's controller ----
// WebView2.idl, ICoreWebView2ControllerOptions: "IsInPrivateModeEnabled property is to
// enable/disable InPrivate mode."
class ControllerOptions final : public Object<NotImplemented_ICoreWebView2ControllerOptions> {
 public:
  ControllerOptions() : Object({__uuidof(ICoreWebView2ControllerOptions)}) {}
  HRESULT STDMETHODCALLTYPE get_IsInPrivateModeEnabled(BOOL* on) override { return give(on, private_); }
  HRESULT STDMETHODCALLTYPE put_IsInPrivateModeEnabled(BOOL on) override {
    private_ = on;
    return S_OK;
  }
  BOOL private_ = FALSE;  // "the default value for IsInPrivateModeEnabled is false"
};
// ---- End ----

class Environment final : public Object<NotImplemented_ICoreWebView2Environment10> {
 public:
  // A runtime without ICoreWebView2Environment10 has no controllers with options:
  // VIREL_STANDIN_RUNTIME=without-private-mode.
  Environment()
      : Object({__uuidof(ICoreWebView2Environment), __uuidof(ICoreWebView2Environment2), __uuidof(ICoreWebView2Environment3),
                __uuidof(ICoreWebView2Environment4), __uuidof(ICoreWebView2Environment5), __uuidof(ICoreWebView2Environment6),
                __uuidof(ICoreWebView2Environment7), __uuidof(ICoreWebView2Environment8), __uuidof(ICoreWebView2Environment9),
                __uuidof(ICoreWebView2Environment10)}) {
    if (environment("VIREL_STANDIN_RUNTIME") == "without-private-mode") forget(__uuidof(ICoreWebView2Environment10));
  }
  // ---- New windows: the private window's controller ----
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override {
    *options = new ControllerOptions();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parent, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    BOOL in_private = FALSE;
    if (options != nullptr) options->get_IsInPrivateModeEnabled(&in_private);
    log(std::string("controller options private ") + (in_private ? "1" : "0"));
    return CreateCoreWebView2Controller(parent, handler);
  }
  // ---- End ----
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (parent_window == nullptr) parent_window = parent;
    log("controller for a window " + std::string(IsWindow(parent) ? "that exists" : "that does not exist"));
    log_placement(parent);
    handler->AddRef();
    later([handler, parent] {
      if (environment("VIREL_STANDIN_RUNTIME") == "controller-fails") {
        handler->Invoke(E_ABORT, nullptr);
        handler->Release();
        return;
      }
      auto* controller = new Controller(parent);
      handler->Invoke(S_OK, controller);
      controller->Release();
      handler->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    (void)reason;
    *response = new Response(status, narrow(headers), content);
    return S_OK;
  }
};

// ---- The loader's runtime query --------------------------------------------------------------------

// The version of msedgewebview2.exe in `folder`, from its version resource; empty when it has none.
std::string folder_runtime_version(const std::wstring& folder) {
  const std::wstring executable = folder + L"\\msedgewebview2.exe";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> data(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(executable.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) {
    return {};
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

std::wstring registry_text(HKEY root, REGSAM view, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, virel::win32::test::kRuntimeClientKey, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t value[1024] = {};
  DWORD bytes = sizeof value - sizeof(wchar_t);
  const LSTATUS read = RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &bytes);
  RegCloseKey(key);
  return read == ERROR_SUCCESS ? std::wstring(value) : std::wstring();
}

// The loader's answer to which runtime an environment would start on, by the loader's own rules:
// - WEBVIEW2_BROWSER_EXECUTABLE_FOLDER replaces the folder the caller names (WebView2.idl,
//   GetAvailableCoreWebView2BrowserVersionString: "If an override exists for the
//   browserExecutableFolder ... the override is used"; CreateCoreWebView2EnvironmentWithOptions
//   lists the variable among the overrides).
// - A folder counts by its msedgewebview2.exe, whose file version is the answer (the engine's
//   documentation of a fixed-version runtime: the folder that holds msedgewebview2.exe).
// - Otherwise the installed runtime: the "pv" of its client key, machine-wide in both registry
//   views, then the user's (the engine's documentation, "Detect if a WebView2 Runtime is already
//   installed"), where an empty version or 0.0.0.0 is none (the same text), and only where the
//   runtime's files are still there, as <location>\<pv>\msedgewebview2.exe: a registration that an
//   uninstall left behind is no installed runtime (WebView2.idl: ERROR_FILE_NOT_FOUND "if it fails to
//   find an installed WebView2 runtime").
// Channels other than the stable runtime (WEBVIEW2_RELEASE_CHANNELS, the policies) are not modelled:
// the tests install none. Empty: none, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
std::string available_version(PCWSTR browser_folder) {
  wchar_t overridden[MAX_PATH * 2] = {};
  std::wstring folder = browser_folder != nullptr ? browser_folder : L"";
  if (GetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", overridden, MAX_PATH * 2) > 0) folder = overridden;
  if (!folder.empty()) return folder_runtime_version(folder);
  const struct {
    HKEY root;
    REGSAM view;
  } places[] = {{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}, {HKEY_CURRENT_USER, 0}};
  for (const auto& place : places) {
    const std::wstring version = registry_text(place.root, place.view, L"pv");
    if (version.empty() || version == L"0.0.0.0") continue;
    const std::wstring location = registry_text(place.root, place.view, L"location");
    const std::wstring executable = location + L"\\" + version + L"\\msedgewebview2.exe";
    if (location.empty() || GetFileAttributesW(executable.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    return narrow(version.c_str());
  }
  return {};
}

// ---- End of the loader's runtime query -------------------------------------------------------------

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(
    PCWSTR browser_folder, LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  *version = nullptr;
  const std::string found = available_version(browser_folder);
  log("version query " + (found.empty() ? std::string("none") : found));
  if (found.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return co_string(found, version);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  LPWSTR arguments = nullptr;
  LPWSTR target = nullptr;
  if (options != nullptr) {
    options->get_AdditionalBrowserArguments(&arguments);
    options->get_TargetCompatibleBrowserVersion(&target);
  }
  log("environment browser-folder " + narrow(browser_folder) + " data " + narrow(user_data_folder) + " arguments " +
      narrow(arguments) + " target " + narrow(target));
  CoTaskMemFree(arguments);
  CoTaskMemFree(target);
  // No runtime, no environment: "Could not find Edge installation" (WebView2.idl,
  // CreateCoreWebView2EnvironmentWithOptions, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)).
  if (available_version(browser_folder).empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  handler->AddRef();
  later([handler] {
    if (environment("VIREL_STANDIN_RUNTIME") == "environment-fails") {
      handler->Invoke(E_ACCESSDENIED, nullptr);
      handler->Release();
      return;
    }
    auto* created = new Environment();
    handler->Invoke(S_OK, created);
    created->Release();
    handler->Release();
  });
  return S_OK;
}
