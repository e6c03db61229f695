#include "core/policy/content_recovery.h"

namespace virel {

ContentEndAction after_content_end(ContentEnds& ends, std::chrono::steady_clock::duration now) {
  const bool again_soon = ends.last_end && now - *ends.last_end < kContentEndLoopWindow;
  ends.last_end = now;
  return again_soon ? ContentEndAction::show_failure_page : ContentEndAction::reload;
}

}  // namespace virel
