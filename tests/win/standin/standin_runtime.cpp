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
//   download <n> <uri> <suggested path> <mime type>     download n starts; while the adapter defers
//                                                        its answer, the events after it wait
//   progress <n> <bytes>                                 n writes that many more bytes, in place
//                                                        under the path the adapter gave it
//   complete <n>, interrupt <n> <reason number>          n ends (COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON)
//   resume <n>                                           an interrupted n goes on, as the engine
//                                                        restarts some downloads by itself
//   navigation <uri>, frame-navigation <uri>             a navigation of the page, or of a frame, starts
//   click <x> <y>                                        the person presses the mouse button in the
//                                                        engine's window at that point of the client area
//   hold <name>                                          the events after it wait until the test sets
//                                                        the named event object <name>
// VIREL_STANDIN_RUNTIME says which runtime this is: without-frame-filters, one that predates the
// filter for every frame; environment-fails and controller-fails, one whose environment or controller
// completes with an error.
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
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
HWND parent_window = nullptr;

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
    *content = body_.empty() ? nullptr
                             : SHCreateMemStream(reinterpret_cast<const BYTE*>(body_.data()), static_cast<UINT>(body_.size()));
    return S_OK;
  }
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
  Response(int status, std::string headers, std::string body)
      : Object({__uuidof(ICoreWebView2WebResourceResponse)}), status(status), headers(std::move(headers)), body(std::move(body)) {}
  int status;
  std::string headers;
  std::string body;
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
    if (response_ == nullptr) return log("response " + n + " none");
    log("response " + n + " status " + std::to_string(response_->status));
    std::string rest = response_->headers;
    for (std::size_t at; !rest.empty(); rest = at == std::string::npos ? "" : rest.substr(at + 2)) {
      at = rest.find("\r\n");
      log("response " + n + " header " + rest.substr(0, at));
    }
    log("response " + n + " body " + virel::win32::test::hex(response_->body));
  }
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

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

// ---- Downloads and navigations (downloads, dropped files) ----

// The one handler of an event, kept (in place of an earlier one) or dropped.
template <class Handler>
HRESULT keep_handler(Handler* handler, Handler*& kept, EventRegistrationToken* token) {
  handler->AddRef();
  if (kept != nullptr) kept->Release();
  kept = handler;
  token->value = 1;
  return S_OK;
}
template <class Handler>
HRESULT drop_handler(Handler*& kept) {
  if (kept != nullptr) kept->Release();
  kept = nullptr;
  return S_OK;
}

class DownloadOperation final : public Object<NotImplemented_ICoreWebView2DownloadOperation> {
 public:
  DownloadOperation(int number, std::string uri, std::string mime)
      : Object({__uuidof(ICoreWebView2DownloadOperation)}), number(number), uri_(std::move(uri)), mime_(std::move(mime)) {}
  ~DownloadOperation() override {
    drop_handler(state_handler_);
    drop_handler(bytes_handler_);
  }
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return keep_handler(handler, state_handler_, token);
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken) override { return drop_handler(state_handler_); }
  HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return keep_handler(handler, bytes_handler_, token);
  }
  HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) override {
    return drop_handler(bytes_handler_);
  }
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
  HRESULT STDMETHODCALLTYPE Cancel() override {
    log("download " + std::to_string(number) + " cancelled by the host");
    if (state_ == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) {
      end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    }
    return S_OK;
  }

  // The engine's side.
  void decided(const std::string& path) { path_ = path; }
  void write(INT64 bytes) {
    if (path_.empty() || state_ != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return;
    std::ofstream out(widen(path_).c_str(), std::ios::binary | std::ios::app);
    out << std::string(static_cast<std::size_t>(bytes), 'x');
    bytes_ += bytes;
    raise(bytes_handler_);
  }
  void end(COREWEBVIEW2_DOWNLOAD_STATE state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    state_ = state;
    reason_ = reason;
    raise(state_handler_);
  }
  // As an engine does, the handler is kept for its call, which may remove it.
  template <class Handler>
  void raise(Handler* handler) {
    if (handler == nullptr) return;
    handler->AddRef();
    handler->Invoke(this, nullptr);
    handler->Release();
  }
  const int number;

 private:
  std::string uri_, mime_, path_;
  INT64 bytes_ = 0;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  ICoreWebView2StateChangedEventHandler* state_handler_ = nullptr;
  ICoreWebView2BytesReceivedChangedEventHandler* bytes_handler_ = nullptr;
};

class CallbackDeferral final : public Object<NotImplemented_ICoreWebView2Deferral> {
 public:
  explicit CallbackDeferral(std::function<void()> completed)
      : Object({__uuidof(ICoreWebView2Deferral)}), completed_(std::move(completed)) {}
  HRESULT STDMETHODCALLTYPE Complete() override {
    if (!completed_) return E_UNEXPECTED;
    std::exchange(completed_, nullptr)();
    return S_OK;
  }

 private:
  std::function<void()> completed_;
};

class DownloadArgs final : public Object<NotImplemented_ICoreWebView2DownloadStartingEventArgs> {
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
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    log("download " + std::to_string(operation_->number) + " deferred");
    deferred = true;
    AddRef();
    *deferral = new CallbackDeferral([this] {
      decide();
      if (resume) resume();
      Release();
    });
    return S_OK;
  }
  // What the engine does with the answer: cancels the download, or writes it where it was told.
  void decide() {
    log("download " + std::to_string(operation_->number) + " path " + path_ + " handled " + (handled_ ? "1" : "0") +
        " cancel " + (cancel_ ? "1" : "0"));
    if (cancel_) {
      return operation_->end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    }
    operation_->decided(path_);
  }
  bool deferred = false;
  std::function<void()> resume;  // the events after a deferred answer

 private:
  DownloadOperation* operation_;
  std::string path_;
  BOOL cancel_ = FALSE;
  BOOL handled_ = FALSE;
};

class NavigationArgs final : public Object<NotImplemented_ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::string uri)
      : Object({__uuidof(ICoreWebView2NavigationStartingEventArgs)}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return co_string(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* initiated) override {
    *initiated = TRUE;  // a drop is the person's
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override {
    *cancel = cancel_;
    return S_OK;
  }
  BOOL cancel_ = FALSE;

 private:
  std::string uri_;
};

// ---- end of downloads and navigations ----

class WebView final : public Object<NotImplemented_ICoreWebView2_22> {
 public:
  WebView()
      : Object({__uuidof(ICoreWebView2), __uuidof(ICoreWebView2_2), __uuidof(ICoreWebView2_3), __uuidof(ICoreWebView2_4),
                __uuidof(ICoreWebView2_5), __uuidof(ICoreWebView2_6), __uuidof(ICoreWebView2_7), __uuidof(ICoreWebView2_8),
                __uuidof(ICoreWebView2_9), __uuidof(ICoreWebView2_10), __uuidof(ICoreWebView2_11), __uuidof(ICoreWebView2_12),
                __uuidof(ICoreWebView2_13), __uuidof(ICoreWebView2_14), __uuidof(ICoreWebView2_15), __uuidof(ICoreWebView2_16),
                __uuidof(ICoreWebView2_17), __uuidof(ICoreWebView2_18), __uuidof(ICoreWebView2_19), __uuidof(ICoreWebView2_20),
                __uuidof(ICoreWebView2_21), __uuidof(ICoreWebView2_22)}) {}
  // An older runtime, without the filter for every frame: VIREL_STANDIN_RUNTIME=without-frame-filters.
  static WebView* make() {
    auto* webview = new WebView();
    if (environment("VIREL_STANDIN_RUNTIME") == "without-frame-filters") webview->forget(__uuidof(ICoreWebView2_22));
    return webview;
  }
  ~WebView() override {
    if (handler_ != nullptr) handler_->Release();
    if (content_loading_ != nullptr) content_loading_->Release();
  }
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    *settings = new Settings();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    log("filter " + narrow(uri) + " context " + std::to_string(context) + " main-frame-only");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override {
    log("filter " + narrow(uri) + " context " + std::to_string(context) + " kinds " +
        std::to_string(static_cast<unsigned>(kinds)));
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
    if (handler != nullptr) handler->Invoke(S_OK, L"script-1");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    log("navigate " + narrow(uri));
    source_ = narrow(uri);
    if (!played_) {
      played_ = true;
      AddRef();
      later([this] {
        play();
        Release();
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*) override { return S_OK; }

  // ---- Downloads and navigations ----
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override {
    log("listens for downloads");
    return keep_handler(handler, download_handler_, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return keep_handler(handler, navigation_handler_, token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                        EventRegistrationToken* token) override {
    return keep_handler(handler, frame_navigation_handler_, token);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return co_string(source_, uri); }

 private:
  // The start page's content begins to load, then the events of the test follow.
  void play() {
    if (content_loading_ != nullptr) content_loading_->Invoke(this, nullptr);
    events_.open(environment("VIREL_STANDIN_EVENTS"), std::ios::binary);
    play_on();
  }
  // The events from where the last one left off; an event that waits for the adapter stops it.
  void play_on() {
    int& number = requests_;
    std::ifstream& in = events_;
    bool waiting = false;
    for (std::string line; !waiting && std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> f = split(line, '\t');
      if (f.empty()) continue;
      if (f[0] == "request" && f.size() >= 3) {
        if (f.size() == 3) f.emplace_back();  // an empty body
        std::vector<std::pair<std::string, std::string>> headers;
        for (std::size_t i = 4; i < f.size(); ++i) {
          const std::size_t colon = f[i].find(": ");
          std::string value = f[i].substr(colon + 2);
          if (const std::size_t at = value.find("{key}"); at != std::string::npos) value.replace(at, 5, bridge_key);
          headers.emplace_back(f[i].substr(0, colon), value);
        }
        auto* args = new RequestArgs(++number, new Request(f[1], f[2], f[3], headers));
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
      } else if (f[0] == "download" && f.size() == 5) {
        waiting = start_download(std::stoi(f[1]), f[2], f[3], f[4]);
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
        auto* handler = f[0] == "navigation" ? navigation_handler_ : frame_navigation_handler_;
        auto* args = new NavigationArgs(f[1]);
        if (handler != nullptr) handler->Invoke(this, args);
        log(f[0] + " " + f[1] + " cancel " + (args->cancel_ ? "1" : "0"));
        args->Release();
      } else if (f[0] == "hold" && f.size() == 2) {
        waiting = true;
        hold(f[1]);
      } else if (f[0] == "click" && f.size() == 3) {
        // What the system sends the parent of the window that the person clicked into.
        SendMessageW(parent_window, WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 0),
                     MAKELPARAM(std::stoi(f[1]), std::stoi(f[2])));
      }
    }
  }
  ICoreWebView2WebResourceRequestedEventHandler* handler_ = nullptr;
  ICoreWebView2ContentLoadingEventHandler* content_loading_ = nullptr;
  bool played_ = false;
  std::ifstream events_;
  int requests_ = 0;

  // ---- Downloads and navigations ----
  DownloadOperation* download(int number) {
    for (DownloadOperation* operation : downloads_) {
      if (operation->number == number) return operation;
    }
    return nullptr;
  }
  // Waits, with the event loop running, until the test sets the named event.
  void hold(const std::string& name) {
    held_ = CreateEventW(nullptr, TRUE, FALSE, widen(name).c_str());
    holder_ = this;
    AddRef();
    SetTimer(nullptr, 0, 20, &WebView::check_hold);
  }
  static void CALLBACK check_hold(HWND, UINT, UINT_PTR timer, DWORD) {
    if (holder_ == nullptr || WaitForSingleObject(holder_->held_, 0) != WAIT_OBJECT_0) return;
    KillTimer(nullptr, timer);
    WebView* held = std::exchange(holder_, nullptr);
    CloseHandle(held->held_);
    held->play_on();
    held->Release();
  }
  // Whether the events after it wait for the adapter's answer.
  bool start_download(int number, const std::string& uri, const std::string& path, const std::string& mime) {
    auto* operation = new DownloadOperation(number, uri, mime);
    downloads_.push_back(operation);
    auto* args = new DownloadArgs(operation, path);
    if (download_handler_ != nullptr) download_handler_->Invoke(this, args);
    const bool deferred = args->deferred;
    if (deferred) {
      AddRef();
      args->resume = [this] {
        later([this] {
          play_on();
          Release();
        });
      };
    } else {
      args->decide();
    }
    args->Release();
    return deferred;
  }
  ICoreWebView2DownloadStartingEventHandler* download_handler_ = nullptr;
  ICoreWebView2NavigationStartingEventHandler* navigation_handler_ = nullptr;
  ICoreWebView2NavigationStartingEventHandler* frame_navigation_handler_ = nullptr;
  std::vector<DownloadOperation*> downloads_;  // kept for the stand-in's life
  std::string source_;
  HANDLE held_ = nullptr;
  static inline WebView* holder_ = nullptr;
};

class Controller final : public Object<NotImplemented_ICoreWebView2Controller4> {
 public:
  Controller()
      : Object({__uuidof(ICoreWebView2Controller), __uuidof(ICoreWebView2Controller2), __uuidof(ICoreWebView2Controller3),
                __uuidof(ICoreWebView2Controller4)}),
        webview_(WebView::make()) {}
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allowed) override {
    log(std::string("setting AllowExternalDrop ") + (allowed ? "1" : "0"));
    return S_OK;
  }
  ~Controller() override { webview_->Release(); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    RECT client{};
    GetClientRect(parent_window, &client);
    log("bounds " + std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
        std::to_string(bounds.right) + " " + std::to_string(bounds.bottom) + " client " +
        std::to_string(client.right) + " " + std::to_string(client.bottom));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    log(std::string("visible ") + (visible ? "1" : "0"));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    log("focus " + std::to_string(reason));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    log("close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override {
    webview_->AddRef();
    *webview = webview_;
    return S_OK;
  }

 private:
  WebView* webview_;
};

class Environment final : public Object<NotImplemented_ICoreWebView2Environment> {
 public:
  Environment() : Object({__uuidof(ICoreWebView2Environment)}) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    parent_window = parent;
    log("controller for a window " + std::string(IsWindow(parent) ? "that exists" : "that does not exist"));
    handler->AddRef();
    later([handler] {
      if (environment("VIREL_STANDIN_RUNTIME") == "controller-fails") {
        handler->Invoke(E_ABORT, nullptr);
        handler->Release();
        return;
      }
      auto* controller = new Controller();
      handler->Invoke(S_OK, controller);
      controller->Release();
      handler->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    std::string body;
    char buffer[4096];
    ULONG got = 0;
    while (content != nullptr && SUCCEEDED(content->Read(buffer, sizeof buffer, &got)) && got > 0) body.append(buffer, got);
    (void)reason;
    *response = new Response(status, narrow(headers), body);
    return S_OK;
  }
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  LPWSTR arguments = nullptr;
  if (options != nullptr) options->get_AdditionalBrowserArguments(&arguments);
  log("environment browser-folder " + narrow(browser_folder) + " data " + narrow(user_data_folder) + " arguments " +
      narrow(arguments));
  CoTaskMemFree(arguments);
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
