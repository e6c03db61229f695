// A native question of a window: a modal message dialog with two answers, the safe one the
// default (what Enter and Escape give), whose owner dismisses it when the question no longer holds.
//
//   question_ = ask(parent, words.title, words.message, {words.stay, kStay}, {words.leave, kLeave},
//                   G_CALLBACK(&on_answer), this);
//   dismiss(question_, this);   // in the answer handler and when the owner goes
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace virel::gtk {

struct Answer {
  const std::string& label;  // with a mnemonic: "等待(_W)"
  int response;
};

// Shows the question over the web view's window; `on_response` is a GtkDialog "response" handler
// called with `data`. The first answer is the default.
GtkWidget* ask(GtkWidget* web_view, const std::string& title, const std::string& message, Answer safe, Answer other,
               GCallback on_response, gpointer data);

// Destroys the question, if any, without calling its handler, and forgets it.
void dismiss(GtkWidget*& question, gpointer data);

}  // namespace virel::gtk
