// A window's native questions: modal task dialogs over it, the safe answer the default (what
// Enter gives; Escape and the close box answer none), titled by the question's own words.
//
// A task dialog runs a modal loop of its own, which the engine does not allow inside its
// callbacks: a question is shown from the event loop, after the call that asked has returned.
//
//   WindowQuestions questions(hwnd);
//   QuestionId id = questions.ask(question, [](std::optional<std::size_t> answer) { ... });
//   questions.withdraw(id);   // closes it without an answer
//   questions.dismiss_all();  // as if Escape was pressed in each: answered with nothing
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/policy/window_primitives.h"

namespace virel::win32 {

class WindowQuestions {
 public:
  explicit WindowQuestions(HWND owner);
  ~WindowQuestions() { owner_gone(); }
  WindowQuestions(const WindowQuestions&) = delete;
  WindowQuestions& operator=(const WindowQuestions&) = delete;

  // Once the owner has gone, a question is never shown nor answered.
  QuestionId ask(const Question& question, QuestionAnswered answered);
  void withdraw(QuestionId question);
  // Every open question closes as if the person pressed Escape in it, which is its safe answer: one
  // shown ends its modal loop, one not shown yet is answered when its turn comes, without showing.
  void dismiss_all();
  // The owner goes: every question is withdrawn, and none is shown again.
  void owner_gone();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace virel::win32
