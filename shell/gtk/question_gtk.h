// A window's native questions: modal message dialogs over it, the safe answer the default (what
// Enter gives), titled and named for screen readers by the question's own words.
//
//   WindowQuestions questions(window);
//   QuestionId id = questions.ask(question, [](std::optional<std::size_t> answer) { ... });
//   questions.withdraw(id);   // closes it without an answer
//   questions.dismiss_all();  // as if Escape was pressed in each: answered with nothing
#pragma once

#include <gtk/gtk.h>

#include <map>

#include "core/policy/window_primitives.h"

namespace virel::gtk {

class WindowQuestions {
 public:
  explicit WindowQuestions(GtkWindow* owner) : owner_(owner) {}
  // Withdraws every question still open.
  ~WindowQuestions();
  WindowQuestions(const WindowQuestions&) = delete;
  WindowQuestions& operator=(const WindowQuestions&) = delete;

  // Once the owner has gone, a question is never shown nor answered.
  QuestionId ask(const Question& question, QuestionAnswered answered);
  void withdraw(QuestionId question);
  // Every open question closes as if the person pressed Escape in it, which is its safe answer, and
  // so does every question asked meanwhile by those answers (a queue of them).
  void dismiss_all();
  // The owner goes: every question is withdrawn, and none is shown again.
  void owner_gone();

 private:
  struct Open;
  static void on_response(GtkDialog* dialog, gint response, gpointer data);

  void withdraw_all();

  GtkWindow* owner_;
  std::map<QuestionId, GtkWidget*> open_;
  QuestionId last_ = 0;
};

}  // namespace virel::gtk
