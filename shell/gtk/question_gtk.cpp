#include "gtk/question_gtk.h"

namespace virel::gtk {

GtkWidget* ask(GtkWidget* web_view, const std::string& title, const std::string& message, Answer safe, Answer other,
               GCallback on_response, gpointer data) {
  GtkWidget* top = gtk_widget_get_toplevel(web_view);
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* question =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", title.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s", message.c_str());
  gtk_dialog_add_button(GTK_DIALOG(question), safe.label.c_str(), safe.response);
  gtk_dialog_add_button(GTK_DIALOG(question), other.label.c_str(), other.response);
  gtk_dialog_set_default_response(GTK_DIALOG(question), safe.response);
  g_signal_connect(question, "response", on_response, data);
  gtk_widget_show(question);
  return question;
}

void dismiss(GtkWidget*& question, gpointer data) {
  if (question == nullptr) return;
  GtkWidget* gone = question;
  question = nullptr;
  g_signal_handlers_disconnect_by_data(gone, data);
  gtk_widget_destroy(gone);
}

}  // namespace virel::gtk
