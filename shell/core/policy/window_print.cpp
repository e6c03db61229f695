#include "core/policy/window_print.h"

namespace virel {

bool WindowPrint::page_asks() {
  if (open_ || !gestures_.use_latest()) return false;
  open_ = true;
  return true;
}

bool WindowPrint::key_pressed() {
  if (open_) return false;
  // The key's own press is the gesture: the page cannot print once more on it.
  gestures_.use_latest();
  open_ = true;
  return true;
}

}  // namespace virel
