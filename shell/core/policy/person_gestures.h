// The person's own clicks and key presses in a window's page, each of which lets through one thing
// that needs the person's gesture (a download, the print dialog). Every rule that needs a gesture
// keeps its own count, fed the same input: a click used by a download can still print.
//
//   PersonGestures gestures;
//   const std::uint64_t at_request = gestures.latest();  // 0: no input yet
//   gestures.input();                                    // a click in the page
//   gestures.use_latest();                               // true: this click is used now
//   gestures.use_latest();                               // false: it is used already
#pragma once

#include <cstdint>

namespace virel {

class PersonGestures {
 public:
  // A click or a key press of the person in the page.
  void input() { ++inputs_; }
  // The latest input so far, as a number that use() takes later; 0 before the first.
  std::uint64_t latest() const { return inputs_; }
  // Uses `input`: true when neither it nor a later input has been used yet. Every input up to it is
  // used with it, so that an old click cannot be used after a newer one.
  bool use(std::uint64_t input) {
    if (input == 0 || input <= used_) return false;
    used_ = input;
    return true;
  }
  bool use_latest() { return use(inputs_); }

 private:
  std::uint64_t inputs_ = 0;
  std::uint64_t used_ = 0;
};

}  // namespace virel
