// How a window closes, whoever asks: the person (its close button), the page (window.close(), or
// letting the window go when asked), or the system (SIGTERM, SIGINT, SIGHUP; a logout; Windows
// ending the session). One state machine per window; the backend reads the engine's events into it
// and carries out what it decides through the window's primitives and the closing primitives below.
//
// - Nothing over the window holds it: when it closes, every question, dialog and popup menu over
//   it gives way first, each as its safe answer (a question as if Escape was pressed, which denies
//   or waits; the page's alert, confirm and prompt dismissed; the print dialog and the file chooser
//   cancelled; a popup menu with nothing chosen), and lets go of the pointer and the keyboard.
// - The close button asks the page first (its beforeunload): a page that asks to stay gets the
//   window's question Stay / Leave, Stay being the default. While that question is open, the close
//   button leaves it to the person. A page whose process does not answer cannot hold the window.
// - The system's end leaves no one to answer: the page's question on leaving is answered Leave
//   without being shown (an open one too), and a page that has not let the window go within
//   kEndingGrace loses it anyway.
//
//   WindowClosing closing(window, native, clock, Language::chinese);
//   closing.close_requested();    // the close button: native.give_way(), native.ask_page()
//   closing.page_asks_to_stay([](bool leave) { ... });   // asks Stay / Leave
//   closing.page_let_go();        // native.close_now()
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/base/clock.h"
#include "core/policy/load_failure.h"
#include "core/policy/window_primitives.h"

namespace virel {

// The native confirmation of a page that asks to stay; buttons with GTK-style mnemonics.
struct LeavePageQuestion {
  std::string title;
  std::string message;
  std::string stay;
  std::string leave;
};
LeavePageQuestion leave_page_question(Language language);

// What closing needs of the native window besides its primitives.
class ClosingPrimitives {
 public:
  virtual ~ClosingPrimitives() = default;
  // Every question, dialog and popup menu over the window closes as its safe answer (see above) and
  // lets go of the pointer and the keyboard. Questions asked through the window's primitives are
  // answered as closed without an answer.
  virtual void give_way() = 0;
  // Whether the page can be asked before the window goes: its engine asks pages, and its process
  // answers.
  virtual bool page_answers() const = 0;
  // Asks the page whether it lets the window go (its beforeunload). The engine answers through
  // page_asks_to_stay() or page_let_go(), or not at all.
  virtual void ask_page() = 0;
  // The window goes now, without the page; its closed() report follows, maybe within this call.
  virtual void close_now() = 0;
};

class WindowClosing {
 public:
  // How long the page has to let the window go once the system ends the client.
  static constexpr std::chrono::seconds kEndingGrace{2};

  WindowClosing(WindowPrimitives& window, ClosingPrimitives& native, Clock& clock, Language language);
  ~WindowClosing();
  WindowClosing(const WindowClosing&) = delete;
  WindowClosing& operator=(const WindowClosing&) = delete;

  // The close button. May close the window within the call.
  void close_requested();
  // The system ends the client. May close the window within the call.
  void system_ends();
  // The page asks to stay (its beforeunload asks for a confirmation) as the window closes or the
  // page is left: `answer` runs once, with true when the page is to let go, at once while the
  // system ends, else when the person answers the window's question. False when the request is
  // not the window's to answer (its question is open already) and `answer` never runs.
  bool page_asks_to_stay(std::function<void(bool leave)> answer);
  // The page lets the window go, or closes it itself (window.close()): it goes, within the call.
  void page_let_go();
  // The native window is gone: nothing more is asked or closed.
  void closed();

  bool ending() const { return ending_; }
  bool asking() const { return question_ != 0; }  // the question on leaving is open

 private:
  void answered(std::optional<std::size_t> answer);

  WindowPrimitives& window_;
  ClosingPrimitives& native_;
  Clock& clock_;
  Language language_;
  bool ending_ = false;
  bool gone_ = false;
  QuestionId question_ = 0;
  std::function<void(bool leave)> answer_;  // of the open question
  Timer grace_;
};

}  // namespace virel
