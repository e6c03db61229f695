/*
 * Answers permission requests through callbacks, with at most one question open at a time. What
 * the remembered answers decide is settled at once, even past a queue; the rest is asked about or
 * waits in order, up to a limit. Each answer settles its request and then moves the queue on.
 * Callbacks may call back in, so state is moved out of the members before they run.
 */
#include "core/policy/permission_requests.h"

#include <utility>

namespace virel {
namespace {

// The question's answers: the safe one first.
constexpr std::size_t kDeny = 0;
// Both are indexes into the button list that settle_or_ask() passes to the window; change them
// together.
constexpr std::size_t kAllow = 1;

}  // namespace

PermissionRequests::PermissionRequests(WindowPrimitives& window, PermissionStore& store, AssetOrigin assets,
                                       Language language)
    : window_(window), store_(store), assets_(std::move(assets)), language_(language) {}

PermissionRequests::~PermissionRequests() { closed(); }

void PermissionRequests::request(PermissionRequest request, PermissionSettled settled) {
  Pending pending{std::move(request), std::move(settled)};
  if (closed_) return settle(pending, false);
  // False leaves pending untouched, so it can still be queued or refused below.
  if (settle_or_ask(pending)) return;
  if (waiting_.size() >= kMaxWaiting) return settle(pending, false);
  waiting_.push_back(std::move(pending));
}

PermissionState PermissionRequests::query(const std::string& address, Asker asker, SitePermission kind) {
  switch (decide({address, asker, {kind}}).outcome) {
    case PermissionOutcome::allow: return PermissionState::granted;
    case PermissionOutcome::deny: return PermissionState::denied;
    case PermissionOutcome::ask: break;
  }
  return PermissionState::prompt;
}

void PermissionRequests::closed() {
  // Set first, so a request made from a callback below is refused at once.
  closed_ = true;
  if (asked_) {
    window_.withdraw(asked_->question);
    Asked asked = std::move(*asked_);
    asked_.reset();
    settle(asked.pending, false);
  }
  std::deque<Pending> waiting = std::exchange(waiting_, {});
  for (Pending& pending : waiting) settle(pending, false);
}

PermissionDecision PermissionRequests::decide(const PermissionRequest& request) {
  const Result<Url> page = Url::parse(request.address);
  if (!page) return {};
  // Where the engine cannot say who asks, the profile's answers are not that frame's to use.
  static const PermissionDecisions kNothing;
  const PermissionDecisions& remembered = request.asker == Asker::named ? store_.decisions() : kNothing;
  // Never a question: granted or refused from the remembered answers, with no origin since there
  // is nothing to store.
  if (request.device_names) {
    if (!may_list_capture_devices(*page, remembered, assets_)) return {};
    return {PermissionOutcome::allow, {}, {}};
  }
  return decide_permission(*page, request.kinds, remembered, assets_);
}

bool PermissionRequests::settle_or_ask(Pending& pending) {
  PermissionDecision decision = decide(pending.request);
  if (decision.outcome != PermissionOutcome::ask) {
    settle(pending, decision.outcome == PermissionOutcome::allow);
    return true;
  }
  if (asked_) return false;
  const PermissionPrompt prompt = permission_prompt(decision, language_);
  // The prompt is built before this line because decision is moved away here. From now on,
  // requests that need a question wait.
  asked_.emplace(Asked{std::move(pending), std::move(decision)});
  asked_->question = window_.ask({prompt.title, prompt.message, {prompt.deny, prompt.allow}},
                                 [this](std::optional<std::size_t> answer) { answered(answer); });
  return true;
}

void PermissionRequests::answered(std::optional<std::size_t> answer) {
  if (!asked_) return;
  Asked asked = std::move(*asked_);
  asked_.reset();
  if (answer == kAllow || answer == kDeny) {
    const PermissionAnswer given = answer == kAllow ? PermissionAnswer::allow : PermissionAnswer::deny;
    // Stored before the queue moves on, so a waiting request for the same site and kinds can be
    // settled without a second question. An asker that is not named gets the answer for this
    // request only.
    if (asked.pending.request.asker == Asker::named) store_.remember(asked.decision, given);
    settle(asked.pending, given == PermissionAnswer::allow);
  } else {
    // Closed without an answer: the person decided nothing, so nothing is remembered.
    settle(asked.pending, false);
  }
  ask_next();
}

// The waiting requests in turn, each decided again now that the person has answered one.
void PermissionRequests::ask_next() {
  // Checked anew each round, since a callback may close the window or open a question. With asked_
  // empty, settle_or_ask() cannot return false, so no request is lost.
  while (!closed_ && !asked_ && !waiting_.empty()) {
    Pending next = std::move(waiting_.front());
    waiting_.pop_front();
    settle_or_ask(next);
  }
}

void PermissionRequests::settle(Pending& pending, bool allowed) {
  // The callback is taken out before it runs, so it runs once at most and a second settle() does
  // nothing.
  if (PermissionSettled settled = std::exchange(pending.settled, nullptr)) settled(allowed);
}

}  // namespace virel
