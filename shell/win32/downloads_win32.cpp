/*
 * Takes over the downloads of a web view and shows the strip that reports on them. attach
 * registers for DownloadStarting, and State::starting turns the event into a Job. The core steers
 * the job through write_to and cancel, while the engine's state and byte events go back to the
 * core's Download. The strip has its own path: show_strip passes text, buttons and a callback, and
 * a press comes back to that callback through the posted message kClicked. State also splits the
 * client area between page and strip, and relayout is called when the strip appears or goes.
 */
#include "win32/downloads_win32.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/policy/window_downloads.h"
#include "win32/dpi_win32.h"
#include "win32/handle_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

constexpr UINT kClicked = WM_APP + 1;  // a button of the strip, handled after its own message
constexpr int kStripHeight = 40;       // logical pixels
// Logical pixels too: 8 becomes 12 at 144 DPI.
constexpr int kGap = 8;
constexpr const wchar_t* kStripClass = L"VirelDownloadStrip";
// The window property under which each button keeps its original procedure.
constexpr const wchar_t* kButtonProcedure = L"VirelStripButtonProcedure";

inline void delete_font(HFONT font) { DeleteObject(font); }
using FontHandle = UniqueHandle<HFONT, &delete_font>;

// Text that the core made from valid UTF-8 (an invalid rest, which cannot occur, is empty).
std::wstring wide(std::string_view utf8) {
  auto text = to_utf16(utf8);
  return text ? *text : std::wstring();
}

// The interruptions after which the engine starts the download again by itself: "Download will be
// restarted automatically" (COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON in WebView2.idl).
bool restarts_by_itself(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  return reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_HASH_MISMATCH ||
         reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT;
}

// A cancel by the user has no case here, because state_changed reports it as no failure at all.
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
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE:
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

// The strip: a child window along the bottom of the window with one line of text and its buttons,
// in Tab order; Escape answers it, and the focus goes back to the page once it asks no more.
class StripWindow {
 public:
  StripWindow(HWND parent, std::function<void()> focus_page) : parent_(parent), focus_page_(std::move(focus_page)) {
    // The static's initializer registers the class once per process; later strips reuse it.
    static const ATOM registered = [] {
      WNDCLASSEXW type{};
      type.cbSize = sizeof type;
      type.lpfnWndProc = &StripWindow::procedure;
      type.hInstance = GetModuleHandleW(nullptr);
      type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      type.lpszClassName = kStripClass;
      return RegisterClassExW(&type);
    }();
    (void)registered;
    // Created hidden and without a size: place gives it its area and show makes it visible.
    strip_ = CreateWindowExW(WS_EX_CONTROLPARENT, kStripClass, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, parent,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    // Messages sent during the creation came before this pointer was set, so procedure leaves them
    // to DefWindowProcW.
    SetWindowLongPtrW(strip_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // SS_NOPREFIX shows an ampersand as itself, SS_ENDELLIPSIS shortens text that does not fit,
    // and SS_CENTERIMAGE centres the line vertically.
    const DWORD label_style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | SS_CENTERIMAGE;
    label_ = CreateWindowExW(0, L"STATIC", L"", label_style, 0, 0, 0, 0, strip_, nullptr, GetModuleHandleW(nullptr),
                             nullptr);
  }
  ~StripWindow() {
    // The parent destroys its children with itself, so the strip may be gone already. Otherwise
    // the pointer is cleared first, and messages sent during the destruction do not reach this
    // object.
    if (IsWindow(strip_)) {
      SetWindowLongPtrW(strip_, GWLP_USERDATA, 0);
      DestroyWindow(strip_);
    }
  }
  StripWindow(const StripWindow&) = delete;
  StripWindow& operator=(const StripWindow&) = delete;

  bool shown() const { return shown_; }
  // Follows the window's present DPI: 40 logical pixels are 60 at 144 DPI.
  int height() const { return MulDiv(kStripHeight, static_cast<int>(dpi_of_window(parent_)), 96); }

  // New buttons only when they change: progress changes the text alone, many times a second.
  void show(const Strip& strip, StripAnswered answered) {
    answered_ = std::move(answered);
    SetWindowTextW(label_, wide(strip.text).c_str());
    SetWindowTextW(strip_, wide(strip.text).c_str());  // the strip's accessible name
    // Read before the buttons are replaced, since destroying the focused button takes the focus
    // from the strip.
    const bool had_focus = holds_focus();
    if (!shown_ || strip.buttons != labels_) {
      for (HWND button : buttons_) DestroyWindow(button);
      buttons_.clear();
      labels_ = strip.buttons;
      for (std::size_t i = 0; i < labels_.size(); ++i) {
        // The button's text is its accessible name too.
        const HWND button = CreateWindowExW(0, L"BUTTON", win32_mnemonic(labels_[i]).c_str(),
                                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, strip_,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)),
                                            GetModuleHandleW(nullptr), nullptr);
        // SetWindowLongPtrW returns the procedure it replaces, which button_procedure needs for
        // all that it does not handle itself.
        SetPropW(button, kButtonProcedure,
                 reinterpret_cast<HANDLE>(SetWindowLongPtrW(button, GWLP_WNDPROC,
                                                            reinterpret_cast<LONG_PTR>(&StripWindow::button_procedure))));
        buttons_.push_back(button);
      }
      layout();
    }
    // Shows the strip without activating it, so its appearance alone does not take the focus from
    // the page.
    ShowWindow(strip_, SW_SHOWNA);
    shown_ = true;
    // A question is new if the strip did not ask before or asks with another text. Showing the
    // same question again therefore does not pull the focus back to the first button.
    const bool new_question = strip.asks && (!asks_ || strip.text != text_);
    asks_ = strip.asks;
    text_ = strip.text;
    if (new_question && !buttons_.empty()) {
      SetFocus(buttons_.front());
    } else if (!strip.asks && (had_focus || holds_focus())) {
      // Nothing is asked any more: the page gets the focus if a button had it before the update or
      // has it now, and otherwise the focus stays where it is.
      focus_page_();
    }
  }
  void hide() {
    // Asked before the strip is hidden, because hiding can move the focus away from it.
    const bool had_focus = holds_focus();
    // A kClicked still in the queue finds no callback while the strip is hidden, and answer drops
    // it.
    answered_ = nullptr;
    asks_ = false;
    ShowWindow(strip_, SW_HIDE);
    shown_ = false;
    if (had_focus) focus_page_();
  }
  void place(const RECT& area) {
    // Kept because show also calls layout, when the buttons change but the strip stays in place.
    area_ = area;
    MoveWindow(strip_, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    layout();
  }

 private:
  bool holds_focus() const {
    const HWND focus = GetFocus();
    return focus != nullptr && (focus == strip_ || IsChild(strip_, focus));
  }

  void answer(std::optional<std::size_t> button) {
    if (!answered_) return;
    const StripAnswered answered = answered_;  // the answer may show another strip
    answered(button);
  }

  // Tab and Shift+Tab go round the buttons, Enter presses the focused one, Escape answers.
  void key(HWND button, WPARAM key) {
    std::size_t at = 0;
    while (at < buttons_.size() && buttons_[at] != button) ++at;
    if (at == buttons_.size()) return;
    if (key == VK_ESCAPE) {
      // Posted as a click is, so the button has left its key handler before an answer can destroy
      // it. 0 stands for Escape, and Enter sends the index plus one: 2 for the second button.
      PostMessageW(strip_, kClicked, 0, 0);
    } else if (key == VK_RETURN) {
      PostMessageW(strip_, kClicked, at + 1, 0);
    } else if (key == VK_TAB) {
      const std::size_t count = buttons_.size();
      // Adding count - 1 steps back without going below zero. With three buttons, Shift+Tab on the
      // first gives (0 + 2) % 3 = 2, the last; Tab on the last gives 3 % 3 = 0.
      SetFocus(buttons_[GetKeyState(VK_SHIFT) < 0 ? (at + count - 1) % count : (at + 1) % count]);
    }
  }

  static LRESULT CALLBACK button_procedure(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto original = reinterpret_cast<WNDPROC>(GetPropW(button, kButtonProcedure));
    auto* self = reinterpret_cast<StripWindow*>(GetWindowLongPtrW(GetParent(button), GWLP_USERDATA));
    // Claims all keys, so that a loop with dialog key handling leaves Tab, Enter and Escape to the
    // button and they arrive below as WM_KEYDOWN.
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS | CallWindowProcW(original, button, message, wparam, lparam);
    if (self != nullptr && message == WM_KEYDOWN && (wparam == VK_TAB || wparam == VK_ESCAPE || wparam == VK_RETURN)) {
      self->key(button, wparam);
      return 0;
    }
    // The last message a window gets: the button goes back to its original procedure, and the
    // property is removed. The local copy still serves the call below.
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      RemovePropW(button, kButtonProcedure);
    }
    return CallWindowProcW(original, button, message, wparam, lparam);
  }

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<StripWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
      // Answered once the button is done with its click: the answer may replace the buttons.
      PostMessageW(window, kClicked, LOWORD(wparam), 0);
      return 0;
    }
    if (self != nullptr && message == kClicked) {
      // 0: Escape; a button's id is its index and one.
      self->answer(wparam == 0 ? std::nullopt : std::optional<std::size_t>(wparam - 1));
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // The message font at the window's DPI.
  void update_font() {
    const UINT dpi = dpi_of_window(parent_);
    // The font is made again only when the DPI changed, as layout runs often.
    if (font_ && dpi == font_dpi_) return;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    // On failure the former font, if there is one, stays in use.
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
    // The height is taken as one for the primary monitor's DPI and converted to this window's: -12
    // at 96 becomes -18 at 144. The sign is kept.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            static_cast<int>(dpi_of_primary_monitor()));
    font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
    font_dpi_ = dpi;
  }

  int text_width(HWND control) const {
    // Room for 255 characters and the terminator; a longer text is measured by its beginning.
    wchar_t text[256] = {};
    GetWindowTextW(control, text, 256);
    HDC dc = GetDC(control);
    const HGDIOBJ old = SelectObject(dc, font_.get());
    SIZE size{};
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    // The old font goes back before the device context is released, so ours is not left selected
    // in it.
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
  }

  // The buttons at the right, the text in the room left of them.
  void layout() {
    // Comes first, because the widths below are measured with this font.
    update_font();
    const int scale = static_cast<int>(dpi_of_window(parent_));
    const int gap = MulDiv(kGap, scale, 96);
    const int height = area_.bottom - area_.top;
    const int button_height = height - 2 * gap;
    int right = area_.right - area_.left - gap;
    // Placed from the last to the first, so that they read from left to right in Tab order. In a
    // strip 600 wide at 96 DPI the right edge starts at 592; a last button with 50 pixels of text
    // is 50 + 32 = 82 wide and sits at 510, and the next one ends at 502.
    for (auto button = buttons_.rbegin(); button != buttons_.rend(); ++button) {
      SendMessageW(*button, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
      const int width = text_width(*button) + 4 * gap;
      right -= width;
      MoveWindow(*button, right, gap, width, button_height, TRUE);
      right -= gap;
    }
    SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    // The label starts two gaps in and ends where the buttons begin: with the one button above it
    // is 502 - 16 = 486 wide. Buttons that leave no room give it a width of 0, not a negative one.
    MoveWindow(label_, 2 * gap, 0, right - 2 * gap > 0 ? right - 2 * gap : 0, height, TRUE);
  }

  HWND parent_;
  std::function<void()> focus_page_;
  HWND strip_ = nullptr;
  HWND label_ = nullptr;
  std::vector<HWND> buttons_;
  // The labels the present buttons were made from, which show compares to decide whether to
  // rebuild.
  std::vector<std::string> labels_;
  std::string text_;
  // Freed after the destructor's body, when the controls that draw with it are destroyed.
  FontHandle font_;
  UINT font_dpi_ = 0;
  // In the parent's client coordinates.
  RECT area_{};
  bool shown_ = false;
  bool asks_ = false;
  StripAnswered answered_;
};

// One engine download, from DownloadStarting to its end.
class Job final : public EngineDownload {
 public:
  void write_to(const std::string& path) override {
    // When no question is open, or the engine refuses the path, the download is cancelled instead.
    if (!args || FAILED(args->put_ResultFilePath(wide(path).c_str()))) return cancel();
    decided();
  }
  void cancel() override {
    // While the question is open the refusal is its answer; afterwards only the running operation
    // can be stopped.
    if (args) {
      args->put_Cancel(TRUE);
      decided();
    } else if (operation) {
      operation->Cancel();
    }
  }
  // Answers the engine's question of where the download goes, if it still waits.
  void decided() {
    // The core may decide inside started(), before a deferral was taken. The empty args then tell
    // starting() not to take one.
    if (deferral) deferral->Complete();
    deferral.reset();
    args.reset();
  }

  ComPtr<ICoreWebView2DownloadOperation> operation;
  ComPtr<ICoreWebView2DownloadStartingEventArgs> args;  // until answered
  ComPtr<ICoreWebView2Deferral> deferral;
  // Empty until started() returns, so the handlers check it before they report.
  std::shared_ptr<Download> core;
  EventRegistrationToken state_token{};
  EventRegistrationToken bytes_token{};
  bool ended = false;
};

// The end of a download, whatever became of the window: its handlers go.
void end(Job& job) {
  // The job holds the operation, whose handlers hold the job: removing them breaks that circle.
  // The caller needs a reference of its own to the job, because the handlers' references go here.
  job.ended = true;
  job.operation->remove_StateChanged(job.state_token);
  job.operation->remove_BytesReceivedChanged(job.bytes_token);
}

void state_changed(Job& job) {
  if (job.ended) return;
  // Preset to in progress, so a failed get_State reads as no change.
  COREWEBVIEW2_DOWNLOAD_STATE now = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  job.operation->get_State(&now);
  if (now == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS || !job.core) return;
  if (now == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
    // Ended before the core hears of it, so an event that arrives during the core's work returns
    // at the top.
    end(job);
    job.args.reset();
    return job.core->finished();
  }
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  job.operation->get_InterruptReason(&reason);
  // The job is not ended here: its handlers stay and follow the restarted download.
  if (restarts_by_itself(reason)) return;
  // Comes before the Cancel below, so a state change which that raises is not reported as a second
  // end.
  end(job);
  // Any other interruption waits for a Resume that no one will call: the engine drops what it
  // kept to resume it.
  if (reason != COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED) job.operation->Cancel();
  job.args.reset();
  job.core->failed(reason == COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED ? std::nullopt
                                                                                   : std::optional(failure_of(reason)));
}

}  // namespace

class WebView2Downloads::State {
 public:
  State(HWND window, ShellWindow& shell_window, std::function<void()> relayout, std::function<void()> focus_page)
      : shell_window_(shell_window), relayout_(std::move(relayout)), strip_(window, std::move(focus_page)) {}

  void starting(ICoreWebView2DownloadStartingEventArgs* args);
  void show(const Strip& strip, StripAnswered answered) {
    // Relayout is needed only when the strip appears; new text in a strip already shown leaves the
    // page's area as it was.
    const bool appears = !strip_.shown();
    strip_.show(strip, std::move(answered));
    if (appears) relayout_();
  }
  void hide() {
    if (!strip_.shown()) return;
    // Hidden before the relayout, so that place gives the whole client area back to the page.
    strip_.hide();
    relayout_();
  }
  RECT place(const RECT& client) {
    webview_area_ = client;
    if (!strip_.shown()) return client;
    // At 96 DPI a client area from 0 to 800 gives the page 0 to 760 and the strip 760 to 800. If
    // the area is lower than the strip, the page gets a height of 0 instead of a negative one.
    webview_area_.bottom = std::max(client.top, client.bottom - strip_.height());
    strip_.place(RECT{client.left, webview_area_.bottom, client.right, client.bottom});
    return webview_area_;
  }
  RECT webview_area() const { return webview_area_; }

 private:
  ShellWindow& shell_window_;
  std::function<void()> relayout_;
  StripWindow strip_;
  RECT webview_area_{};
};

void WebView2Downloads::State::starting(ICoreWebView2DownloadStartingEventArgs* args) {
  args->put_Handled(TRUE);  // the strip is the download's only UI
  auto job = std::make_shared<Job>();
  // Without the operation there is nothing to watch or stop later, so the download is refused.
  if (FAILED(args->get_DownloadOperation(job->operation.put())) || !job->operation) {
    args->put_Cancel(TRUE);
    return;
  }
  LPWSTR uri = nullptr;
  job->operation->get_Uri(&uri);
  LPWSTR suggested = nullptr;
  args->get_ResultFilePath(&suggested);
  // Set before the core is told, so that write_to or cancel can answer from within started().
  job->args = ComPtr<ICoreWebView2DownloadStartingEventArgs>::share(args);

  // The operation's handlers keep the job; end() removes them. A handler may be removed, and so
  // freed, while it runs: it works on a copy of what it holds.
  auto on_state = make_handler<ICoreWebView2StateChangedEventHandler>(
      [job_held = job](ICoreWebView2DownloadOperation*, IUnknown*) -> HRESULT {
        const std::shared_ptr<Job> job = job_held;
        state_changed(*job);
        return S_OK;
      });
  auto on_bytes = make_handler<ICoreWebView2BytesReceivedChangedEventHandler>(
      [job_held = job](ICoreWebView2DownloadOperation*, IUnknown*) -> HRESULT {
        const std::shared_ptr<Job> job = job_held;
        INT64 received = 0;
        if (!job->ended && job->core && SUCCEEDED(job->operation->get_BytesReceived(&received))) {
          // A negative count would turn into a huge unsigned number, so it is reported as 0.
          job->core->progress(received < 0 ? 0 : static_cast<std::uint64_t>(received));
        }
        return S_OK;
      });
  // Registered before the core is told, so no change after that is missed.
  job->operation->add_StateChanged(on_state.get(), &job->state_token);
  job->operation->add_BytesReceivedChanged(on_bytes.get(), &job->bytes_token);
  // The file name the engine suggests, without its folder: the core makes it safe.
  job->core = shell_window_.downloads().started(*job, {take_co_string(uri), take_co_string(suggested), {}});
  // Not answered at once: the engine waits for the answer (the download itself may go on).
  if (job->args) job->args->GetDeferral(job->deferral.put());
}

Result<std::unique_ptr<WebView2Downloads>> WebView2Downloads::attach(ICoreWebView2* webview, HWND window,
                                                                     ShellWindow& shell_window,
                                                                     std::function<void()> relayout,
                                                                     std::function<void()> focus_page) {
  // DownloadStarting belongs to ICoreWebView2_4; a runtime without this interface gives a null
  // pointer.
  auto webview4 = ComPtr<ICoreWebView2>::share(webview).query<ICoreWebView2_4>();
  if (!webview4) return Error{"cannot take the web view's downloads: the WebView2 runtime is too old"};
  auto state = std::make_shared<State>(window, shell_window, std::move(relayout), std::move(focus_page));
  // The web view keeps the handler, so a strong reference there would keep State and its strip
  // alive after this object is gone.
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
  return std::unique_ptr<WebView2Downloads>(new WebView2Downloads(std::move(state)));
}

// Lets go of state_, after which the DownloadStarting handler cancels what still arrives.
WebView2Downloads::~WebView2Downloads() = default;

void WebView2Downloads::show_strip(const Strip& strip, StripAnswered answered) {
  state_->show(strip, std::move(answered));
}
void WebView2Downloads::hide_strip() { state_->hide(); }
RECT WebView2Downloads::place(const RECT& client) { return state_->place(client); }
RECT WebView2Downloads::webview_area() const { return state_->webview_area(); }

}  // namespace virel::win32
