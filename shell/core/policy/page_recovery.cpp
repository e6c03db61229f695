#include "core/policy/page_recovery.h"

#include <utility>

#include "core/base/url.h"
#include "core/policy/failure_page.h"

namespace virel {
namespace {

using std::chrono::milliseconds;

enum Answer : std::size_t { kWait = 0, kReload = 1 };

constexpr KeyOutcome kTaken{true, std::nullopt};

// Whether two addresses name the same document: an engine writes the address it loads in its own
// normal form ("https://host" is "https://host/" to it, the scheme and host in lower case).
bool same_document(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const Result<Url> x = Url::parse(a);
  const Result<Url> y = Url::parse(b);
  if (!x || !y || !x->has_authority || !y->has_authority) return false;
  const auto path = [](const Url& url) { return url.path.empty() ? std::string("/") : url.path; };
  const auto port = [](const Url& url) { return url.port ? url.port : Url::default_port(url.scheme); };
  return ascii_lower(x->scheme) == ascii_lower(y->scheme) && x->userinfo == y->userinfo &&
         ascii_lower(x->host) == ascii_lower(y->host) && port(*x) == port(*y) && path(*x) == path(*y) &&
         x->query == y->query;
}

}  // namespace

PageRecovery::PageRecovery(WindowPrimitives& window, Clock& clock, Language language, std::string start_address,
                           bool zoom_hotkeys)
    : window_(window),
      clock_(clock),
      language_(language),
      start_address_(std::move(start_address)),
      zoom_hotkeys_(zoom_hotkeys) {}

void PageRecovery::load_started(std::string_view address, bool our_page) {
  load_ = Load{std::string(address), std::string(address), our_page, !our_page && same_document(address, start_address_)};
}

bool PageRecovery::load_answered(int http_status) {
  // The server's own page for other statuses (a 404) is the application's, and stays.
  if (!load_ || !load_->start_address || !is_failed_status(http_status)) return false;
  load_->refused_status = http_status;
  return true;
}

void PageRecovery::load_committed(std::string_view address, bool our_page) {
  // A new document answers: the stuck one and the end the client asked of it are behind.
  stop_asking();
  silent_ = false;
  ending_ = false;
  showing_ = our_page;
  if (our_page) return;
  // Another page took the failure page's place (the history, a key, a link): nothing is retried.
  retry_timer_.cancel();
  replaced_.reset();
  page_ = std::string(address);
}

void PageRecovery::load_finished() {
  if (!load_) return;
  const Load load = std::move(*load_);
  load_.reset();
  if (load.refused_status != 0) return show_failure({FailureKind::server_error, load.refused_status}, load.address);
  if (!load.our_page) attempts_ = 0;
}

bool PageRecovery::load_failed(std::optional<FailureKind> kind, bool network_available) {
  if (!load_) return false;
  const Load load = std::move(*load_);
  load_.reset();
  if (load.refused_status != 0) {
    show_failure({FailureKind::server_error, load.refused_status}, load.address);
    return true;
  }
  // A download keeps the page; the client's own page never fails by itself, and showing it again
  // would only loop.
  if (!kind || load.download || load.our_page) return false;
  show_failure(LoadFailure{seen_with_network(*kind, network_available)}, load.address);
  return true;
}

void PageRecovery::load_redirected(std::string_view address) {
  if (load_) load_->at = std::string(address);
}

void PageRecovery::load_became_download(std::string_view address) {
  if (load_ && (same_document(address, load_->at) || same_document(address, load_->address))) load_->download = true;
}

bool PageRecovery::navigation_requested(std::string_view address) {
  if (!is_retry_address(address)) return false;
  // Only the failure page's own Retry retries, and it opens the address that failed, never one
  // that a page names.
  if (showing_) retry_from_loop();
  return true;
}

void PageRecovery::network_changed(bool available) {
  if (available && showing_) retry_from_loop();
}

void PageRecovery::show_failure(const LoadFailure& failure, std::string address) {
  retry_timer_.cancel();
  replaced_ = Replaced{failure, std::move(address)};
  showing_ = false;  // until its document is shown
  window_.show_page(failure_page_html(failure, language_));
  if (const std::optional<std::chrono::seconds> delay = retry_delay(failure.kind, attempts_)) {
    retry_timer_.start(clock_, *delay, [this] {
      ++attempts_;
      retry();
    });
  }
}

void PageRecovery::retry() {
  retry_timer_.cancel();
  if (replaced_) window_.navigate(replaced_->address);
}

// From the event loop, not inside the engine's decision on the navigation that asked.
void PageRecovery::retry_from_loop() {
  retry_timer_.start(clock_, milliseconds(0), [this] { retry(); });
}

void PageRecovery::reload(bool bypass_cache) {
  if (showing_ && replaced_) return retry();
  window_.reload(bypass_cache);
}

std::string PageRecovery::page_address() const {
  if (replaced_) return replaced_->address;
  return page_.empty() ? start_address_ : page_;
}

void PageRecovery::content_process_ended(bool ended_by_client) {
  stop_asking();
  silent_ = false;
  // Ended on the client's word: that is no crash, and the page comes back in a new process.
  const bool asked = std::exchange(ending_, false) || ended_by_client;
  if (asked || after_content_end(ends_, clock_.now()) == ContentEndAction::reload) return reload(false);
  show_failure(LoadFailure{FailureKind::content_crashed}, page_address());
}

void PageRecovery::unresponsive(Unresponsive report) {
  silent_ = true;
  until_told_ = report == Unresponsive::until_responsive;
  ++reports_;
  if (question_ == 0 && !ask_timer_.pending() && !held_) {
    ask_timer_.start(clock_, kUnresponsiveGrace, [this] { ask_if_silent(); });
  }
}

void PageRecovery::responsive() {
  stop_asking();
  silent_ = false;
}

void PageRecovery::ask_if_silent() {
  // An engine that repeats its report while the page stays silent said nothing since: it answers.
  if (!until_told_ && reports_ == 0) silent_ = false;
  if (!silent_) return;
  if (modals_ > 0) {
    held_ = true;
    reports_ = 0;  // once the dialogs are gone, the page has to be silent still
    return;
  }
  ask();
}

void PageRecovery::ask() {
  const UnresponsiveQuestion words = unresponsive_question(language_);
  reports_ = 0;
  // Waiting loses nothing: it is the first answer, the default.
  question_ = window_.ask({.title = words.title, .message = words.message, .answers = {words.wait, words.reload}},
                          [this](std::optional<std::size_t> answer) { answered(answer); });
}

void PageRecovery::answered(std::optional<std::size_t> answer) {
  question_ = 0;
  if (answer == kReload) {
    // A page that does not answer cannot load anything in its process: a new process loads it,
    // once the end is reported.
    silent_ = false;
    ending_ = true;
    window_.end_content_process();
    return;
  }
  // Wait, or the question closed without an answer, which is the same.
  reports_ = 0;
  ask_timer_.start(clock_, kUnresponsiveAskAgain, [this] { ask_if_silent(); });
}

void PageRecovery::modal_opened() { ++modals_; }

void PageRecovery::modal_closed() {
  if (modals_ > 0) --modals_;
  if (modals_ > 0 || !held_) return;
  held_ = false;
  if (silent_) ask_timer_.start(clock_, kUnresponsiveGrace, [this] { ask_if_silent(); });
}

void PageRecovery::stop_asking() {
  ask_timer_.cancel();
  held_ = false;
  reports_ = 0;
  if (question_ != 0) window_.withdraw(std::exchange(question_, 0));
}

EngineEnd PageRecovery::engine_ended() {
  stop_asking();
  silent_ = false;
  retry_timer_.cancel();
  const std::string address = page_address();
  load_.reset();
  showing_ = false;
  if (std::exchange(engine_recreated_, true)) return {};
  return {true, address};
}

KeyOutcome PageRecovery::key_pressed(const KeyPress& press) {
  // In the middle of a composition the key is the input method's and the page's: F5 there would
  // lose the text being typed.
  if (press.composing) return {};
  const std::optional<KeyAction> action = key_action(press.chord, zoom_hotkeys_);
  if (!action) return {};
  // A held key acts once; what the system repeats is taken, so that the engine does not act on it.
  if (press.repeat) return kTaken;
  switch (*action) {
    case KeyAction::reload:
    case KeyAction::reload_ignoring_cache:
      reload(*action == KeyAction::reload_ignoring_cache);
      return kTaken;
    case KeyAction::back:
      window_.go_back();
      return kTaken;
    case KeyAction::forward:
      window_.go_forward();
      return kTaken;
    default:
      return {false, action};
  }
}

void PageRecovery::closed() {
  stop_asking();
  retry_timer_.cancel();
  silent_ = false;
  replaced_.reset();
}

}  // namespace virel
