// What the core's per-window state machines (permission requests, downloads, page recovery, new
// windows) ask of the platform: a few primitives that carry out decisions the core has already
// taken (native questions, the page's loads). A backend implements each once, for every feature;
// it adds no rule of its own.
//
//   QuestionId asked = window.ask({.title = words.title, .message = words.message,
//                                  .answers = {words.deny, words.allow}},
//                                 [this](std::optional<std::size_t> answer) { answered(answer); });
//   window.withdraw(asked);   // what it asked about is over: it closes, unanswered, with no call
//   window.show_strip({.text = words, .buttons = {cancel, save}, .asks = true},
//                     [this](std::optional<std::size_t> button) { answered(button); });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/small_files.h"
#include "core/policy/download_files.h"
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

// One line along the bottom of the window, below the page (the page gives it the room while it
// shows): the downloads' question, progress and end.
struct Strip {
  std::string text;
  // Button labels with GTK-style mnemonics, in reading order, which is also the order Tab goes.
  std::vector<std::string> buttons;
  // A question: the strip takes the keyboard focus when it shows, and gives it back to the page
  // once it no longer asks.
  bool asks = false;
  bool failure = false;  // it tells of a failure
};
// The index of the button pressed; nothing for Escape. Runs from the event loop, never inside
// show_strip(), and only for the strip shown last; never after hide_strip().
using StripAnswered = std::function<void(std::optional<std::size_t> button)>;

class WindowPrimitives {
 public:
  virtual ~WindowPrimitives() = default;
  // Shows `question` over the window, modal to it, where the person sees it now.
  virtual QuestionId ask(const Question& question, QuestionAnswered answered) = 0;
  // Closes the question without calling its `answered`; nothing when it is closed already.
  virtual void withdraw(QuestionId question) = 0;
  // Shows the strip, or changes what it shows (the focus stays where it is while it goes on asking).
  virtual void show_strip(const Strip& strip, StripAnswered answered) = 0;
  // Hides the strip; the page has the whole window again, and the focus if the strip had it.
  virtual void hide_strip() = 0;

  // The web view's main frame, as the client's own loads (no page started them).
  virtual void navigate(const std::string& address) = 0;
  virtual void reload(bool bypass_cache) = 0;
  virtual void go_back() = 0;     // nothing without a page to go back to
  virtual void go_forward() = 0;  // nothing without a page to go forward to
  // Shows `html` as the client's own page in place of the page: an opaque origin, which no access
  // rule admits, so it has no host rights. Its load is reported as the client's own page.
  virtual void show_page(const std::string& html) = 0;
  // Ends the content process of the page, which cannot load anything while it is stuck; its end is
  // reported as every end is. Where the platform cannot end it, the page is reloaded instead.
  virtual void end_content_process() = 0;
  // Shows the window with its content area at `content`, in physical pixels of the virtual screen.
  virtual void show_at(const Rect& content) = 0;
};

// What the platform offers every window alike.
class DesktopPrimitives {
 public:
  virtual ~DesktopPrimitives() = default;
  virtual Clock& clock() = 0;
  virtual SmallFiles& files() = 0;
  // The download folder's files, which the downloads of every window share.
  virtual DownloadFiles& download_files() = 0;
  // Opens `address` outside the client, with the desktop's handler of its scheme (the default
  // browser for http and https), from the event loop. The caller has decided that it may.
  virtual void open_outside(const std::string& address) = 0;
  // The person's preferred languages, most preferred first, as the system names them ("zh_CN.UTF-8",
  // "en-US").
  virtual std::vector<std::string> preferred_languages() const = 0;
};

}  // namespace virel
