#include "gtk/question_gtk.h"

#include <utility>

namespace virel::gtk {
namespace {

// The dialog, not yet shown: the title in the title bar, as the headline and as the name a screen
// reader announces (a message dialog is otherwise named only for its type, "Question").
GtkWidget* question_dialog(GtkWindow* parent, const std::string& title, const std::string& message) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (AtkObject* accessible = gtk_widget_get_accessible(dialog)) atk_object_set_name(accessible, title.c_str());
  return dialog;
}

}  // namespace

struct WindowQuestions::Open {
  WindowQuestions* owner;
  QuestionId id;
  QuestionAnswered answered;
};

WindowQuestions::~WindowQuestions() { withdraw_all(); }

QuestionId WindowQuestions::ask(const Question& question, QuestionAnswered answered) {
  const QuestionId id = ++last_;
  if (owner_ == nullptr) return id;
  GtkWidget* dialog = question_dialog(owner_, question.title, question.message);
  for (std::size_t i = 0; i < question.answers.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.answers[i].c_str(), static_cast<gint>(i));
  }
  if (!question.answers.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  auto* open = new Open{this, id, std::move(answered)};
  open_.emplace(id, dialog);
  g_signal_connect(dialog, "response", G_CALLBACK(&WindowQuestions::on_response), open);
  // However the dialog goes (answered, withdrawn, with its window), it is forgotten, unanswered
  // unless a response came first.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* gone = static_cast<Open*>(data);
                     gone->owner->open_.erase(gone->id);
                     delete gone;
                   }),
                   open);
  gtk_widget_show(dialog);
  return id;
}

void WindowQuestions::on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<Open*>(data);
  const QuestionAnswered answered = std::move(open->answered);
  gtk_widget_destroy(GTK_WIDGET(dialog));  // deletes `open`
  answered(response >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(response)) : std::nullopt);
}

void WindowQuestions::withdraw(QuestionId question) {
  const auto found = open_.find(question);
  if (found == open_.end()) return;
  GtkWidget* dialog = found->second;
  g_signal_handlers_disconnect_matched(dialog, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                       reinterpret_cast<gpointer>(&WindowQuestions::on_response), nullptr);
  gtk_widget_destroy(dialog);
}

void WindowQuestions::dismiss_all() {
  // An answer may ask the next question of a queue; a queue that never ends is not followed forever.
  for (int round = 0; round < 64 && !open_.empty(); ++round) {
    gtk_dialog_response(GTK_DIALOG(open_.begin()->second), GTK_RESPONSE_DELETE_EVENT);
  }
  withdraw_all();
}

void WindowQuestions::owner_gone() {
  withdraw_all();
  owner_ = nullptr;
}

void WindowQuestions::withdraw_all() {
  while (!open_.empty()) withdraw(open_.begin()->first);
}

}  // namespace virel::gtk
