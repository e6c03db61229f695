#include "win32/webview2_permissions.h"

#include <cstdio>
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

}  // namespace

Result<std::shared_ptr<PermissionRequests>> PermissionRequests::attach(ICoreWebView2* webview, HWND owner,
                                                                       AssetOrigin assets,
                                                                       std::optional<std::filesystem::path> file) {
  auto requests = std::make_shared<PermissionRequests>(owner, std::move(assets), std::move(file));
  std::weak_ptr<PermissionRequests> weak = requests;
  auto handler = make_handler<ICoreWebView2PermissionRequestedEventHandler>(
      [weak](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
        if (auto self = weak.lock()) {
          self->take(args);
        } else {
          args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
        }
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT added = webview->add_PermissionRequested(handler.get(), &token); FAILED(added)) {
    return Error{"cannot hear the web view's permission requests: " + describe_hresult(added)};
  }
  return requests;
}

PermissionRequests::PermissionRequests(HWND owner, AssetOrigin assets, std::optional<std::filesystem::path> file)
    : owner_(owner), assets_(std::move(assets)), file_(std::move(file)), language_(desktop_language()) {}

PermissionDecisions PermissionRequests::remembered() const {
  return file_ ? load_permission_decisions(*file_) : PermissionDecisions{};
}

void PermissionRequests::take(ICoreWebView2PermissionRequestedEventArgs* args) {
  // The engine keeps no answers of its own: the decisions file is the one memory, and forgetting
  // it forgets everything.
  if (auto saving = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::share(args)
                        .query<ICoreWebView2PermissionRequestedEventArgs3>()) {
    saving->put_SavesInProfile(FALSE);
  }
  const bool busy = asking_ || scheduled_ || !waiting_.empty();
  if (!busy) {
    // Most requests are decided at once, without a question.
    const std::optional<Asked> asked = asked_of(args);
    const PermissionKind kinds[] = {asked ? asked->kind : PermissionKind::camera};
    const PermissionOutcome outcome =
        asked ? decide_permission(asked->page, kinds, remembered(), assets_).outcome : PermissionOutcome::deny;
    if (outcome != PermissionOutcome::ask) {
      args->put_State(outcome == PermissionOutcome::allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                          : COREWEBVIEW2_PERMISSION_STATE_DENY);
      return;
    }
  }
  if (detached_ || waiting_.size() >= kMaxWaiting) {
    args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    return;
  }
  Waiting waiting{ComPtr<ICoreWebView2PermissionRequestedEventArgs>::share(args), {}};
  if (FAILED(args->GetDeferral(waiting.deferral.put())) || !waiting.deferral) {
    args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    return;
  }
  waiting_.push_back(std::move(waiting));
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
  const std::optional<Asked> asked = detached_ ? std::nullopt : asked_of(waiting.args.get());
  if (!asked) return settle(waiting, COREWEBVIEW2_PERMISSION_STATE_DENY);
  const PermissionKind kinds[] = {asked->kind};
  PermissionDecision decision = decide_permission(asked->page, kinds, remembered(), assets_);
  if (decision.outcome != PermissionOutcome::ask) {
    return settle(waiting, decision.outcome == PermissionOutcome::allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                                        : COREWEBVIEW2_PERMISSION_STATE_DENY);
  }
  const PermissionPrompt prompt = permission_prompt(decision, language_);
  asking_ = true;
  const Result<QuestionAnswer> answered = ask(owner_, prompt.title, prompt.message, prompt.deny, prompt.allow);
  asking_ = false;
  if (!answered) std::fprintf(stderr, "virel: cannot ask about a permission: %s\n", answered.error().message.c_str());
  // Closing the dialog any other way than with Allow or Deny, or the window going while it was
  // open, refuses this request and is not remembered: the person did not answer.
  if (detached_ || !answered || *answered == QuestionAnswer::none) {
    return settle(waiting, COREWEBVIEW2_PERMISSION_STATE_DENY);
  }
  const PermissionAnswer given = *answered == QuestionAnswer::other ? PermissionAnswer::allow : PermissionAnswer::deny;
  if (file_) {
    PermissionDecisions decisions = remembered();
    remember_answer(decisions, decision, given);
    save_permission_decisions(*file_, decisions);
  }
  settle(waiting, given == PermissionAnswer::allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                   : COREWEBVIEW2_PERMISSION_STATE_DENY);
}

void PermissionRequests::detach() {
  detached_ = true;
  while (!waiting_.empty()) {
    settle(waiting_.front(), COREWEBVIEW2_PERMISSION_STATE_DENY);
    waiting_.pop_front();
  }
}

void PermissionRequests::settle(Waiting& waiting, COREWEBVIEW2_PERMISSION_STATE state) {
  waiting.args->put_State(state);
  if (waiting.deferral) waiting.deferral->Complete();
  waiting.deferral.reset();
}

}  // namespace virel::win32
