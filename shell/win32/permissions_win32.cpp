#include "win32/permissions_win32.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "win32/language_win32.h"
#include "win32/later_win32.h"
#include "win32/permission_store_win32.h"
#include "win32/question_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// Requests that arrive while the person is being asked wait their turn; a page that asks for more
// than this at once is refused the rest rather than burying the window in dialogs.
constexpr std::size_t kMaxWaiting = 4;

// The engine's kinds in the policy's terms. The others (sensors, automatic downloads, the file
// system, local fonts, MIDI, window placement, persistent storage, autoplay and kinds added later)
// are refused, as on every platform.
std::optional<PermissionKind> kind_of(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return PermissionKind::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return PermissionKind::camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: return PermissionKind::geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return PermissionKind::notifications;
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ: return PermissionKind::clipboard;
    default: return std::nullopt;
  }
}

// What the request is about, in the policy's terms: the requesting frame's address and the kind.
struct Asked {
  Url page;
  PermissionKind kind;
};

std::optional<Asked> asked_of(ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND engine_kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_PermissionKind(&engine_kind)) || FAILED(args->get_Uri(&uri))) return std::nullopt;
  const std::string address = take_co_string(uri);
  const std::optional<PermissionKind> kind = kind_of(engine_kind);
  Result<Url> page = Url::parse(address);
  if (!kind || !page) return std::nullopt;
  return Asked{std::move(page).value(), *kind};
}

// A screen capture is decided on the address of the frame that called getDisplayMedia(), which may
// be a frame of another site inside the page.
std::optional<Asked> asked_of(ICoreWebView2ScreenCaptureStartingEventArgs* args) {
  ComPtr<ICoreWebView2FrameInfo> frame;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_OriginalSourceFrameInfo(frame.put())) || !frame || FAILED(frame->get_Source(&uri))) {
    return std::nullopt;
  }
  Result<Url> page = Url::parse(take_co_string(uri));
  if (!page) return std::nullopt;
  return Asked{std::move(page).value(), PermissionKind::screen};
}

}  // namespace

Result<std::shared_ptr<PermissionRequests>> PermissionRequests::attach(ICoreWebView2* webview, HWND owner,
                                                                       AssetOrigin assets,
                                                                       std::optional<std::filesystem::path> file) {
  auto requests = std::make_shared<PermissionRequests>(owner, std::move(assets), std::move(file));
  std::weak_ptr<PermissionRequests> weak = requests;
  auto handler = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      [weak](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
        auto request = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::share(args);
        // The engine keeps no answers of its own: the decisions file is the one memory, and
        // forgetting it forgets everything.
        if (auto saving = request.query<ICoreWebView2PermissionRequestedEventArgs3>()) saving->put_SavesInProfile(FALSE);
        if (auto self = weak.lock()) {
          self->take({std::move(request), {}, {}});
        } else {
          args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        }
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT added = webview->add_PermissionRequested(handler.get(), &token); FAILED(added)) {
    return Error{"cannot hear the web view's permission requests: " + describe_hresult(added)};
  }
  if (auto heard = hear_screen_captures(webview, weak); !heard) return heard.error();
  return requests;
}

// The web view's event is raised for captures of the page and of every frame in it, so the frames'
// own event (raised first, for the same capture) is left alone: hearing both would ask twice.
Result<void> PermissionRequests::hear_screen_captures(ICoreWebView2* webview, std::weak_ptr<PermissionRequests> weak) {
  auto capturing = ComPtr<ICoreWebView2>::share(webview).query<ICoreWebView2_27>();
  if (!capturing) {
    static bool told = false;  // once for the client, not for each window
    if (!std::exchange(told, true)) {
      std::fputs("virel: this WebView2 runtime does not report screen sharing; the engine asks about it itself\n",
                 stderr);
    }
    return {};
  }
  auto handler = make_handler<ICoreWebView2ScreenCaptureStartingEventHandler>(
      [weak](ICoreWebView2*, ICoreWebView2ScreenCaptureStartingEventArgs* args) -> HRESULT {
        if (auto self = weak.lock()) {
          self->take({{}, ComPtr<ICoreWebView2ScreenCaptureStartingEventArgs>::share(args), {}});
        } else {
          args->put_Cancel(TRUE);
        }
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT added = capturing->add_ScreenCaptureStarting(handler.get(), &token); FAILED(added)) {
    return Error{"cannot hear the web view's screen captures: " + describe_hresult(added)};
  }
  return {};
}

PermissionRequests::PermissionRequests(HWND owner, AssetOrigin assets, std::optional<std::filesystem::path> file)
    : owner_(owner), assets_(std::move(assets)), file_(std::move(file)), language_(desktop_language()) {}

PermissionDecisions PermissionRequests::remembered() const {
  return file_ ? load_permission_decisions(*file_) : PermissionDecisions{};
}

// What the policy makes of a request now; one that cannot be read is refused.
PermissionDecision PermissionRequests::decide(const Waiting& request) const {
  const std::optional<Asked> asked =
      request.permission ? asked_of(request.permission.get()) : asked_of(request.screen.get());
  if (!asked) return {};
  const PermissionKind kinds[] = {asked->kind};
  return decide_permission(asked->page, kinds, remembered(), assets_);
}

void PermissionRequests::take(Waiting request) {
  const bool busy = asking_ || scheduled_ || !waiting_.empty();
  if (!busy) {
    // Most requests are decided at once, without a question.
    const PermissionOutcome outcome = decide(request).outcome;
    if (outcome != PermissionOutcome::ask) return settle(request, outcome == PermissionOutcome::allow);
  }
  if (detached_ || waiting_.size() >= kMaxWaiting) return settle(request, false);
  const HRESULT deferred = request.permission ? request.permission->GetDeferral(request.deferral.put())
                                              : request.screen->GetDeferral(request.deferral.put());
  if (FAILED(deferred) || !request.deferral) return settle(request, false);
  waiting_.push_back(std::move(request));
  if (asking_ || scheduled_) return;  // the open dialog's loop takes it next
  scheduled_ = true;
  std::weak_ptr<PermissionRequests> weak = weak_from_this();
  run_later([weak] {
    if (auto self = weak.lock()) self->ask_waiting();
  });
}

// The waiting requests in turn, each decided again now that the person may have answered another.
void PermissionRequests::ask_waiting() {
  scheduled_ = false;
  const std::shared_ptr<PermissionRequests> keep = shared_from_this();  // through the dialogs' loops
  while (!asking_ && !waiting_.empty()) {
    Waiting waiting = std::move(waiting_.front());
    waiting_.pop_front();
    answer(waiting);
  }
}

void PermissionRequests::answer(Waiting& waiting) {
  if (detached_) return settle(waiting, false);
  const PermissionDecision decision = decide(waiting);
  if (decision.outcome != PermissionOutcome::ask) return settle(waiting, decision.outcome == PermissionOutcome::allow);
  const PermissionPrompt prompt = permission_prompt(decision, language_);
  asking_ = true;
  const Result<QuestionAnswer> answered = ask(owner_, prompt.title, prompt.message, prompt.deny, prompt.allow);
  asking_ = false;
  if (!answered) std::fprintf(stderr, "virel: cannot ask about a permission: %s\n", answered.error().message.c_str());
  // Closing the dialog any other way than with Allow or Deny, or the window going while it was
  // open, refuses this request and is not remembered: the person did not answer.
  if (detached_ || !answered || *answered == QuestionAnswer::none) return settle(waiting, false);
  const PermissionAnswer given = *answered == QuestionAnswer::other ? PermissionAnswer::allow : PermissionAnswer::deny;
  if (file_) {
    PermissionDecisions decisions = remembered();
    if (remember_answer(decisions, decision, given)) save_permission_decisions(*file_, decisions);
  }
  settle(waiting, given == PermissionAnswer::allow);
}

void PermissionRequests::detach() {
  detached_ = true;
  while (!waiting_.empty()) {
    settle(waiting_.front(), false);
    waiting_.pop_front();
  }
}

void PermissionRequests::settle(Waiting& waiting, bool allowed) {
  if (waiting.permission) {
    waiting.permission->put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW : COREWEBVIEW2_PERMISSION_STATE_DENY);
  }
  // An allowed capture goes on to the engine's own picker of what to share.
  if (waiting.screen && !allowed) waiting.screen->put_Cancel(TRUE);
  if (waiting.deferral) waiting.deferral->Complete();
  waiting.deferral.reset();
}

}  // namespace virel::win32
