// What the core's per-window state machines (permission requests, downloads, page recovery, new
// windows) ask of the platform: a few primitives that carry out decisions the core has already
// taken. A backend implements each once, for every feature; it adds no rule of its own.
//
//   QuestionId asked = window.ask({.title = words.title, .message = words.message,
//                                  .answers = {words.deny, words.allow}},
//                                 [this](std::optional<std::size_t> answer) { answered(answer); });
//   window.withdraw(asked);   // what it asked about is over: it closes, unanswered, with no call
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/small_files.h"
#include "core/window/geometry.h"

namespace virel {

// A native question over a window, in the person's language.
struct Question {
  std::string title;    // the dialog's title and accessible name: the question's own words
  std::string message;  // what the person decides, naming who asks
  // Button labels with GTK-style mnemonics ("允许(_A)"), in reading order. The first is the safe
  // answer: the default, which Enter gives.
  std::vector<std::string> answers;
};
using QuestionId = std::uint64_t;  // never 0
// The index of the chosen answer; nothing when the question closed without one (Escape, its close
// box). Runs at most once, from the event loop, never inside ask(); never for a question withdrawn,
// or one whose window went first (the window's state machines learn of that from its closing).
using QuestionAnswered = std::function<void(std::optional<std::size_t> answer)>;

class WindowPrimitives {
 public:
  virtual ~WindowPrimitives() = default;
  // Shows `question` over the window, modal to it, where the person sees it now.
  virtual QuestionId ask(const Question& question, QuestionAnswered answered) = 0;
  // Closes the question without calling its `answered`; nothing when it is closed already.
  virtual void withdraw(QuestionId question) = 0;
  // Shows the window with its content area at `content`, in physical pixels of the virtual screen.
  virtual void show_at(const Rect& content) = 0;
};

// What the platform offers every window alike.
class DesktopPrimitives {
 public:
  virtual ~DesktopPrimitives() = default;
  virtual Clock& clock() = 0;
  virtual SmallFiles& files() = 0;
  // Opens `address` outside the client, with the desktop's handler of its scheme (the default
  // browser for http and https), from the event loop. The caller has decided that it may.
  virtual void open_outside(const std::string& address) = 0;
  // The person's preferred languages, most preferred first, as the system names them ("zh_CN.UTF-8",
  // "en-US").
  virtual std::vector<std::string> preferred_languages() const = 0;
};

}  // namespace virel
