// The words of the question a window asks when its page wants to stay (beforeunload) as the window
// closes or leaves the page.
#pragma once

#include <string>

#include "core/policy/load_failure.h"

namespace virel {

// The native confirmation of a page that asks to stay; buttons with GTK-style mnemonics.
struct LeavePageQuestion {
  std::string title;
  std::string message;
  std::string stay;
  std::string leave;
};
LeavePageQuestion leave_page_question(Language language);

}  // namespace virel
