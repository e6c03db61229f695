// What a window does when its page's content process ends or stops answering.
//
// A content process that ends (a crash, or killed) takes the page with it: the window reloads the
// page once by itself. When it ends again soon after, reloading would only loop, so the window
// shows its failure page and leaves the next try to the person.
//
//   ContentEnds ends;
//   after_content_end(ends, 10s) == ContentEndAction::reload               // the first end
//   after_content_end(ends, 15s) == ContentEndAction::show_failure_page    // again within the window
//   after_content_end(ends, 90s) == ContentEndAction::reload               // long after: once more
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/policy/load_failure.h"

namespace virel {

enum class ContentEndAction { reload, show_failure_page };

// Two ends closer than this are a loop.
inline constexpr std::chrono::seconds kContentEndLoopWindow{30};

// How long a page may stay unanswering, as the engine reports it, before the person is asked
// whether to wait or reload. The engine itself reports a page only after a few seconds of silence.
inline constexpr std::chrono::seconds kUnresponsiveGrace{2};
// When the person chose to wait and the page still does not answer, they are asked again.
inline constexpr std::chrono::seconds kUnresponsiveAskAgain{10};

// The words of the question; the buttons carry GTK-style mnemonics (an underscore before the key).
struct UnresponsiveQuestion {
  std::string title;
  std::string message;
  std::string wait;
  std::string reload;
};
UnresponsiveQuestion unresponsive_question(Language language);

struct ContentEnds {
  std::optional<std::chrono::steady_clock::duration> last_end;  // since any fixed point
};

// Records an end at `now` (on the same clock as the previous ones) and says what to do.
ContentEndAction after_content_end(ContentEnds& ends, std::chrono::steady_clock::duration now);

}  // namespace virel
