#include "win32/webview2_downloads.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/policy/download_policy.h"
#include "core/policy/download_words.h"
#include "win32/dpi_win32.h"
#include "win32/handle_win32.h"
#include "win32/language_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace fs = std::filesystem;
namespace {

// A page that asks for more downloads than this at once has the rest cancelled.
constexpr std::size_t kMaxQuestions = 8;

enum StripButton : int { kSave = 1, kCancel, kOpenFolder, kClose };
constexpr UINT kClicked = WM_APP + 1;      // a button of the strip, handled after its own message
constexpr UINT kPointerDown = 0x0246;      // WM_POINTERDOWN (Windows 8 and later): pen and touch
constexpr int kStripHeight = 40;           // logical pixels
constexpr int kGap = 8;
constexpr const wchar_t* kStripClass = L"VirelDownloadStrip";

inline void delete_font(HFONT font) { DeleteObject(font); }
using FontHandle = UniqueHandle<HFONT, &delete_font>;

// The paths of this process's downloads under way: a name is held from the moment it is given to the
// engine until its download ends, so that two downloads of one name never share a file. Windows
// compares names without case.
std::set<std::wstring>& paths_in_use() {
  static std::set<std::wstring> paths;
  return paths;
}
std::wstring path_key(const fs::path& path) {
  std::wstring key = path.wstring();
  CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

bool path_taken(const fs::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || paths_in_use().contains(path_key(path));
}

// Text that the core made from valid UTF-8 (an invalid rest, which cannot occur, is empty).
std::wstring wide(std::string_view utf8) {
  auto text = to_utf16(utf8);
  return text ? *text : std::wstring();
}
fs::path wide_path(std::string_view utf8) { return fs::path(wide(utf8)); }

std::optional<fs::path> known_folder(const ShellPlatform& platform, UserFolder folder) {
  const std::optional<std::string> text = platform.user_folder(folder);
  if (!text) return std::nullopt;
  return wide_path(*text);
}

std::string size_text(INT64 bytes) {
  wchar_t text[64] = {};
  StrFormatByteSizeW(bytes < 0 ? 0 : bytes, text, 64);
  return to_utf8(text);
}

DownloadFailure failure_of(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  switch (reason) {
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE: return DownloadFailure::disk_full;
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED: return DownloadFailure::access_denied;
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NAME_TOO_LONG: return DownloadFailure::name_too_long;
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE: return DownloadFailure::too_large;
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_MALICIOUS:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_BLOCKED_BY_POLICY:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_SECURITY_CHECK_FAILED: return DownloadFailure::blocked;
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_SERVER_DOWN:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_INVALID_REQUEST: return DownloadFailure::network;
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FAILED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_BAD_CONTENT:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_UNAUTHORIZED:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CERTIFICATE_PROBLEM:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_FORBIDDEN:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_UNEXPECTED_RESPONSE:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CONTENT_LENGTH_MISMATCH:
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_CROSS_ORIGIN_REDIRECT: return DownloadFailure::server;
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN: return DownloadFailure::shut_down;
    default: return DownloadFailure::other;
  }
}

// The interruptions after which the engine starts the download again by itself (its SDK says so).
bool resumes_by_itself(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  return reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE ||
         reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH ||
         reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT;
}

// The strip: a child window along the bottom of the window with one line of text and its buttons.
class Strip {
 public:
  using Buttons = std::vector<std::pair<int, std::string>>;

  Strip(HWND parent, std::function<void(int)> clicked) : parent_(parent), clicked_(std::move(clicked)) {
    static const ATOM registered = [] {
      WNDCLASSEXW type{};
      type.cbSize = sizeof type;
      type.lpfnWndProc = &Strip::procedure;
      type.hInstance = GetModuleHandleW(nullptr);
      type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      type.lpszClassName = kStripClass;
      return RegisterClassExW(&type);
    }();
    (void)registered;
    strip_ = CreateWindowExW(0, kStripClass, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, parent, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(strip_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    const DWORD label_style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | SS_CENTERIMAGE;
    label_ = CreateWindowExW(0, L"STATIC", L"", label_style, 0, 0, 0, 0, strip_, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
  }
  ~Strip() {
    if (IsWindow(strip_)) {
      SetWindowLongPtrW(strip_, GWLP_USERDATA, 0);
      DestroyWindow(strip_);
    }
  }
  Strip(const Strip&) = delete;
  Strip& operator=(const Strip&) = delete;

  bool shown() const { return shown_; }
  int height() const { return MulDiv(kStripHeight, static_cast<int>(dpi_of_window(parent_)), 96); }

  // New buttons only when they change: progress changes the text alone, many times a second.
  void show(const std::string& text, const Buttons& buttons) {
    SetWindowTextW(label_, wide(text).c_str());
    if (shown_ && buttons == shown_buttons_) return;
    for (HWND button : buttons_) DestroyWindow(button);
    buttons_.clear();
    shown_buttons_ = buttons;
    for (const auto& [id, label] : buttons) {
      buttons_.push_back(CreateWindowExW(0, L"BUTTON", win32_mnemonic(label).c_str(),
                                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, strip_,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                         nullptr));
    }
    layout();
    ShowWindow(strip_, SW_SHOWNA);
    shown_ = true;
  }
  void hide() {
    ShowWindow(strip_, SW_HIDE);
    shown_ = false;
  }
  void place(const RECT& area) {
    area_ = area;
    MoveWindow(strip_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    layout();
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Strip*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
      // Answered once the button is done with its click: the answer may replace the buttons.
      PostMessageW(window, kClicked, LOWORD(wparam), 0);
      return 0;
    }
    if (self != nullptr && message == kClicked) {
      self->clicked_(static_cast<int>(wparam));
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // The message font at the window's DPI.
  void update_font() {
    const UINT dpi = dpi_of_window(parent_);
    if (font_ && dpi == font_dpi_) return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            static_cast<int>(dpi_of_primary_monitor()));
    font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
    font_dpi_ = dpi;
  }

  int text_width(HWND control) const {
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font_.get());
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
  }

  // The buttons at the right, the text in the room left of them.
  void layout() {
    update_font();
    const int scale = static_cast<int>(dpi_of_window(parent_));
    const int gap = MulDiv(kGap, scale, 96);
    const int height = area_.bottom - area_.top;
    const int button_height = height - 2 * gap;
    int right = area_.right - area_.left - gap;
    for (auto button = buttons_.rbegin(); button != buttons_.rend(); ++button) {
      SendMessageW(*button, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
      const int width = text_width(*button) + 4 * gap;
      right -= width;
      MoveWindow(*button, right, gap, width, button_height, TRUE);
      right -= gap;
    }
    SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    MoveWindow(label_, 2 * gap, 0, right - 2 * gap > 0 ? right - 2 * gap : 0, height, TRUE);
  }

  HWND parent_;
  HWND strip_ = nullptr;
  HWND label_ = nullptr;
  std::vector<HWND> buttons_;
  Buttons shown_buttons_;
  FontHandle font_;
  UINT font_dpi_ = 0;
  RECT area_{};
  bool shown_ = false;
  std::function<void(int)> clicked_;
};

// One download, from the engine's start to its end.
struct Job {
  ComPtr<ICoreWebView2DownloadOperation> operation;
  ComPtr<ICoreWebView2DownloadStartingEventArgs> args;  // while its question waits
  ComPtr<ICoreWebView2Deferral> deferral;
  std::string name;  // the safe name suggested
  fs::path path;     // given to the engine, once it is saved
  EventRegistrationToken state_token{};
  EventRegistrationToken bytes_token{};
  bool ended = false;

  std::string shown_name() const { return path.empty() ? name : to_utf8(path.filename().wstring()); }
  // Answers the engine's question of where the download goes, if it still waits.
  void decided() {
    if (deferral) deferral->Complete();
    deferral.reset();
    args.reset();
  }
};

}  // namespace

class WebView2Downloads::State : public std::enable_shared_from_this<State> {
 public:
  State(ComPtr<ICoreWebView2> webview, HWND window, const ShellPlatform& platform, std::function<void()> relayout)
      : webview_(std::move(webview)),
        platform_(platform),
        relayout_(std::move(relayout)),
        language_(desktop_language()),
        buttons_(download_buttons(language_)),
        strip_(window, [this](int button) { clicked(button); }) {}
  ~State() {
    std::deque<std::shared_ptr<Job>> questions = std::move(questions_);
    for (const auto& job : questions) cancel(*job);
  }

  void starting(ICoreWebView2DownloadStartingEventArgs* args);
  void state_changed(const std::shared_ptr<Job>& job);
  void bytes_changed(const Job& job) {
    if (!job.ended && !job.path.empty()) show_progress(job);
  }
  // A press of the person's in the web view.
  void input() {
    last_input_ = GetTickCount64();
    downloads_since_input_ = 0;
  }
  RECT place(const RECT& client) {
    webview_area_ = client;
    if (!strip_.shown()) return client;
    webview_area_.bottom = std::max(client.top, client.bottom - strip_.height());
    strip_.place(RECT{client.left, webview_area_.bottom, client.right, client.bottom});
    return webview_area_;
  }
  bool in_webview(POINT point) const { return PtInRect(&webview_area_, point) != FALSE; }
  RECT webview_area() const { return webview_area_; }

 private:
  static void cancel(Job& job) {
    if (job.args) job.args->put_Cancel(TRUE);
    job.decided();
  }
  void decide(const std::shared_ptr<Job>& job, ICoreWebView2DownloadStartingEventArgs* args);
  bool save(Job& job, ICoreWebView2DownloadStartingEventArgs* args);
  void clicked(int button);
  void forget_question(const Job& job);

  void show_progress(const Job& job) {
    if (dismissed_) return;  // until something else happens
    INT64 received = 0;
    job.operation->get_BytesReceived(&received);
    show(download_progress(language_, job.shown_name(), size_text(received)), {{kClose, buttons_.close}});
  }
  void show_failed(const Job& job, DownloadFailure failure) {
    show(download_failed(language_, job.shown_name(), download_failure_reason(failure, language_)),
         {{kClose, buttons_.close}});
  }
  void show_question() {
    if (questions_.empty()) return;
    LPWSTR source = nullptr;
    webview_->get_Source(&source);
    const std::string site = download_site(take_co_string(source));
    show(download_question(language_, site, questions_.front()->name),
         {{kCancel, buttons_.cancel}, {kSave, buttons_.save}}, true);
  }
  // While a question waits, nothing else takes its place.
  void show(const std::string& text, const Strip::Buttons& buttons, bool question = false) {
    if (!question && !questions_.empty()) return;
    dismissed_ = false;
    const bool appears = !strip_.shown();
    strip_.show(text, buttons);
    if (appears) relayout_();
  }
  void hide() {
    if (!strip_.shown()) return;
    strip_.hide();
    relayout_();
  }

  ComPtr<ICoreWebView2> webview_;
  const ShellPlatform& platform_;
  std::function<void()> relayout_;
  Language language_;
  DownloadButtons buttons_;
  Strip strip_;
  RECT webview_area_{};
  std::optional<ULONGLONG> last_input_;  // GetTickCount64() of the person's last press
  unsigned downloads_since_input_ = 0;
  std::deque<std::shared_ptr<Job>> questions_;
  fs::path last_folder_;  // of the last download done, for "Open folder"
  bool dismissed_ = false;  // closed by the person: progress alone does not bring the strip back
};

namespace {

// The end of a download, whatever became of the window: its handlers go, its name is free again, and
// an interrupted one leaves nothing under that name. The engine is told to give it up, so that it
// drops what it kept to resume it.
void end(Job& job, bool interrupted) {
  job.ended = true;
  job.operation->remove_StateChanged(job.state_token);
  job.operation->remove_BytesReceivedChanged(job.bytes_token);
  if (job.path.empty()) return;
  paths_in_use().erase(path_key(job.path));
  if (!interrupted) return;
  job.operation->Cancel();
  DeleteFileW(job.path.c_str());
}

}  // namespace

void WebView2Downloads::State::starting(ICoreWebView2DownloadStartingEventArgs* args) {
  args->put_Handled(TRUE);  // the strip is the download's only UI
  auto job = std::make_shared<Job>();
  if (FAILED(args->get_DownloadOperation(job->operation.put())) || !job->operation) {
    args->put_Cancel(TRUE);
    return;
  }
  LPWSTR suggested = nullptr;
  args->get_ResultFilePath(&suggested);
  job->name = windows_file_name(download_file_name(take_co_string(suggested)));

  // The operation's handlers keep the job; end() removes them.
  std::weak_ptr<State> self = weak_from_this();
  // A handler may be removed, and so freed, while it runs: it works on copies of what it holds.
  auto on_state = make_handler<ICoreWebView2StateChangedEventHandler>(
      [self, job_held = job](ICoreWebView2DownloadOperation*, IUnknown*) -> HRESULT {
        const std::shared_ptr<Job> job = job_held;
        if (auto state = self.lock()) {
          state->state_changed(job);
        } else if (!job->ended) {
          COREWEBVIEW2_DOWNLOAD_STATE now = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
          job->operation->get_State(&now);
          if (now != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) end(*job, now == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
        }
        return S_OK;
      });
  auto on_bytes = make_handler<ICoreWebView2BytesReceivedChangedEventHandler>(
      [self, job_held = job](ICoreWebView2DownloadOperation*, IUnknown*) -> HRESULT {
        const std::shared_ptr<Job> job = job_held;
        if (auto state = self.lock()) state->bytes_changed(*job);
        return S_OK;
      });
  job->operation->add_StateChanged(on_state.get(), &job->state_token);
  job->operation->add_BytesReceivedChanged(on_bytes.get(), &job->bytes_token);
  decide(job, args);
}

// Saves at once, or asks first.
void WebView2Downloads::State::decide(const std::shared_ptr<Job>& job, ICoreWebView2DownloadStartingEventArgs* args) {
  const std::optional<double> since =
      last_input_ ? std::optional<double>(static_cast<double>(GetTickCount64() - *last_input_) / 1000.0) : std::nullopt;
  const bool ask = download_needs_answer(since, downloads_since_input_);
  ++downloads_since_input_;
  if (!ask) {
    if (!save(*job, args)) end(*job, false);
    return;
  }
  if (questions_.size() >= kMaxQuestions) {
    args->put_Cancel(TRUE);
    return end(*job, false);
  }
  // The engine waits for the answer; the download itself may go on meanwhile.
  job->args = ComPtr<ICoreWebView2DownloadStartingEventArgs>::share(args);
  args->GetDeferral(job->deferral.put());
  questions_.push_back(job);
  if (questions_.size() == 1) show_question();
}

// Gives the engine a free name in the Downloads folder, or cancels the download with the reason.
bool WebView2Downloads::State::save(Job& job, ICoreWebView2DownloadStartingEventArgs* args) {
  const std::optional<fs::path> configured = known_folder(platform_, UserFolder::downloads);
  const std::optional<fs::path> home = known_folder(platform_, UserFolder::home);
  const fs::path folder = download_folder(configured, home.value_or(fs::path()));
  std::error_code error;
  if (!folder.is_absolute() || (!fs::create_directories(folder, error) && !fs::is_directory(folder, error))) {
    args->put_Cancel(TRUE);
    show_failed(job, DownloadFailure::access_denied);
    return false;
  }
  const std::string name = unique_download_name(
      job.name, [&](std::string_view candidate) { return path_taken(folder / wide_path(candidate)); });
  const fs::path path = folder / wide_path(name);
  if (FAILED(args->put_ResultFilePath(path.c_str()))) {
    args->put_Cancel(TRUE);
    show_failed(job, DownloadFailure::other);
    return false;
  }
  job.path = path;
  paths_in_use().insert(path_key(path));
  dismissed_ = false;  // a new download shows
  show_progress(job);
  return true;
}

void WebView2Downloads::State::state_changed(const std::shared_ptr<Job>& job) {
  if (job->ended) return;
  COREWEBVIEW2_DOWNLOAD_STATE now = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  job->operation->get_State(&now);
  if (now == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return bytes_changed(*job);
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  if (now == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
    job->operation->get_InterruptReason(&reason);
    if (resumes_by_itself(reason)) return;
  }
  if (job->args) cancel(*job);
  forget_question(*job);
  end(*job, now == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
  if (now == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
    LPWSTR written = nullptr;
    job->operation->get_ResultFilePath(&written);
    const std::string path = take_co_string(written);
    if (!path.empty()) job->path = wide_path(path);
    last_folder_ = job->path.parent_path();
    show(download_done(language_, job->shown_name()), {{kOpenFolder, buttons_.open_folder}, {kClose, buttons_.close}});
  } else if (reason != COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED) {
    show_failed(*job, failure_of(reason));
  }
}

// A download that ended while its question waited.
void WebView2Downloads::State::forget_question(const Job& job) {
  const bool was_shown = !questions_.empty() && questions_.front().get() == &job;
  std::erase_if(questions_, [&](const std::shared_ptr<Job>& waiting) { return waiting.get() == &job; });
  if (!was_shown) return;
  if (questions_.empty()) return hide();
  show_question();
}

void WebView2Downloads::State::clicked(int button) {
  if (button == kOpenFolder && !last_folder_.empty()) {
    ShellExecuteW(nullptr, L"open", last_folder_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  if ((button == kSave || button == kCancel) && !questions_.empty()) {
    const std::shared_ptr<Job> job = questions_.front();
    questions_.pop_front();
    if (button == kCancel) {
      cancel(*job);
      end(*job, false);
    } else {
      const bool saved = save(*job, job->args.get());
      job->decided();
      if (!saved) end(*job, false);
    }
    if (!questions_.empty()) return show_question();
    if (button == kSave) return;  // the strip shows its progress, or why it cannot be saved
  }
  dismissed_ = button == kClose;
  hide();
}

Result<std::unique_ptr<WebView2Downloads>> WebView2Downloads::attach(ICoreWebView2* webview, HWND window,
                                                                     const ShellPlatform& platform,
                                                                     std::function<void()> relayout) {
  auto webview4 = ComPtr<ICoreWebView2>::share(webview).query<ICoreWebView2_4>();
  if (!webview4) return Error{"cannot take the web view's downloads: the WebView2 runtime is too old"};
  auto state = std::make_shared<State>(ComPtr<ICoreWebView2>::share(webview), window, platform, std::move(relayout));
  std::weak_ptr<State> self = state;
  auto handler = make_handler<ICoreWebView2DownloadStartingEventHandler>(
      [self](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
        if (auto state = self.lock()) {
          state->starting(args);
        } else {
          args->put_Cancel(TRUE);  // the window is going
        }
        return S_OK;
      });
  EventRegistrationToken token{};
  const HRESULT added = webview4->add_DownloadStarting(handler.get(), &token);
  if (FAILED(added)) return Error{"cannot take the web view's downloads: " + describe_hresult(added)};
  return std::unique_ptr<WebView2Downloads>(new WebView2Downloads(std::move(state), window));
}

WebView2Downloads::~WebView2Downloads() = default;

RECT WebView2Downloads::place(const RECT& client) { return state_->place(client); }

RECT WebView2Downloads::webview_area() const { return state_->webview_area(); }

void WebView2Downloads::observe(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_PARENTNOTIFY) return;
  const UINT event = LOWORD(wparam);
  const bool press = event == WM_LBUTTONDOWN || event == WM_RBUTTONDOWN || event == WM_MBUTTONDOWN ||
                     event == WM_XBUTTONDOWN || event == kPointerDown;
  // The strip's own buttons report their presses too: those are no input of the page's. A pointer's
  // position comes in screen coordinates, a mouse button's in the window's.
  POINT at{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  if (event == kPointerDown) ScreenToClient(window_, &at);
  if (press && state_->in_webview(at)) state_->input();
}

}  // namespace virel::win32
