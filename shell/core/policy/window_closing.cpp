#include "core/policy/window_closing.h"

#include <utility>

namespace virel {
namespace {

enum Answer : std::size_t { kStay = 0, kLeave = 1 };

}  // namespace

LeavePageQuestion leave_page_question(Language language) {
  if (language == Language::chinese) {
    return {"要离开此页面吗？", "页面提示你所做的更改可能不会保存。", "留下(_S)", "离开(_L)"};
  }
  return {"Leave this page?", "The page says that changes you made may not be saved.", "_Stay", "_Leave"};
}

WindowClosing::WindowClosing(WindowPrimitives& window, ClosingPrimitives& native, Clock& clock, Language language)
    : window_(window), native_(native), clock_(clock), language_(language) {}

WindowClosing::~WindowClosing() = default;

void WindowClosing::close_requested() {
  // The person's answer to the page is theirs to give; the system's end is under way already.
  if (gone_ || ending_ || question_ != 0) return;
  native_.give_way();
  if (!native_.page_answers()) return native_.close_now();
  native_.ask_page();
}

void WindowClosing::system_ends() {
  if (gone_ || ending_) return;
  ending_ = true;
  // The open question on leaving is answered Leave as it gives way with the rest.
  native_.give_way();
  if (!native_.page_answers()) return native_.close_now();
  grace_.start(clock_, kEndingGrace, [this] {
    if (!gone_) native_.close_now();
  });
  native_.ask_page();
}

bool WindowClosing::page_asks_to_stay(std::function<void(bool leave)> answer) {
  if (gone_) return false;
  if (ending_) {
    answer(true);
    return true;
  }
  if (question_ != 0) return false;
  const LeavePageQuestion words = leave_page_question(language_);
  answer_ = std::move(answer);
  // Staying loses nothing: it is the first answer, the default.
  question_ = window_.ask({.title = words.title, .message = words.message, .answers = {words.stay, words.leave}},
                          [this](std::optional<std::size_t> chosen) { answered(chosen); });
  return true;
}

void WindowClosing::answered(std::optional<std::size_t> answer) {
  question_ = 0;
  const std::function<void(bool)> reply = std::move(answer_);
  answer_ = nullptr;
  // Closed without an answer (Escape; given way) is Stay, unless the system ends the client.
  if (reply) reply(ending_ || answer == kLeave);
}

void WindowClosing::page_let_go() {
  if (gone_) return;
  grace_.cancel();
  native_.close_now();
}

void WindowClosing::closed() {
  gone_ = true;
  grace_.cancel();
  answer_ = nullptr;
  if (question_ != 0) window_.withdraw(std::exchange(question_, 0));
}

}  // namespace virel
