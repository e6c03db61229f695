/*
 * Decides from the time between two content process ends whether to reload, and words the
 * wait-or-reload question in the given language.
 */
#include "core/policy/content_recovery.h"

namespace virel {

ContentEndAction after_content_end(ContentEnds& ends, std::chrono::steady_clock::duration now) {
  const bool again_soon = ends.last_end && now - *ends.last_end < kContentEndLoopWindow;
  // Recorded for the failure page too, so ends at 0, 20 and 40 s give reload, failure page,
  // failure page.
  ends.last_end = now;
  return again_soon ? ContentEndAction::show_failure_page : ContentEndAction::reload;
}

UnresponsiveQuestion unresponsive_question(Language language) {
  if (language == Language::chinese) {
    return {"页面没有响应", "Virel 智慧课堂的页面暂时没有响应。可以继续等待，或者重新加载页面。", "等待(_W)",
            "重新加载(_R)"};
  }
  return {"The page is not responding", "The Virel 智慧课堂 page is not responding. You can wait for it, or reload it.",
          "_Wait", "_Reload"};
}

}  // namespace virel
