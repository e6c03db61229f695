// When a window opens its print dialog. The window's own print key (Ctrl+P) is the person's
// asking, and opens it. A page's window.print(), from any of its frames, opens it only when a click
// or key press of the person in the page came before it that no print has used yet: each gesture
// opens at most one dialog, and none opens while one is open. Every other request of the page is
// dropped, so that a page cannot put the dialog up again and again by itself.
//
//   WindowPrint print;
//   print.person_input();          // a click in the page
//   if (print.page_asks()) { run the dialog; print.dialog_closed(); }
//   print.page_asks();             // false: the click is used
#pragma once

#include "core/policy/person_gestures.h"

namespace virel {

class WindowPrint {
 public:
  void person_input() { gestures_.input(); }  // a click or a key press in the page
  // The page asks to print: whether the dialog opens for it now. When it does, dialog_closed()
  // follows once the dialog has closed.
  bool page_asks();
  // The window's print key: whether the dialog opens (not while one is open).
  bool key_pressed();
  void dialog_closed() { open_ = false; }
  bool dialog_open() const { return open_; }

 private:
  PersonGestures gestures_;
  bool open_ = false;
};

}  // namespace virel
