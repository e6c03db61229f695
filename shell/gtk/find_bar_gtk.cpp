/*
 * Keeps one popover with a search field per web view and drives WebKit's find controller from the
 * field's signals. The popover is made on the first opening and stored as object data on the web
 * view, so later openings show the same field with its old text. The field points back to the web
 * view, and each handler goes through that pointer to reach the controller. Highlights end when
 * the field is emptied or the popover closes.
 */
#include "gtk/find_bar_gtk.h"

#include <gtk/gtk.h>

namespace virel::gtk {
namespace {

constexpr char kDataKey[] = "virel-find-bar";
constexpr guint kMostMatches = 1000;  // highlighted at once
constexpr auto kOptions = static_cast<WebKitFindOptions>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE |
                                                         WEBKIT_FIND_OPTIONS_WRAP_AROUND);

WebKitFindController* finder(GtkWidget* entry) {
  return webkit_web_view_get_find_controller(WEBKIT_WEB_VIEW(g_object_get_data(G_OBJECT(entry), "web-view")));
}

void on_search_changed(GtkSearchEntry* entry, gpointer) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  // An emptied field ends the search, which also clears the highlights of the text before it.
  if (text == nullptr || *text == '\0') return webkit_find_controller_search_finish(finder(GTK_WIDGET(entry)));
  webkit_find_controller_search(finder(GTK_WIDGET(entry)), text, kOptions, kMostMatches);
}

gboolean on_entry_key(GtkWidget* entry, GdkEventKey* event, gpointer popover) {
  if (event->keyval == GDK_KEY_Escape) {
    // Closing emits "closed", and on_closed() ends the search there, so Escape and a click outside
    // the popover finish alike.
    gtk_popover_popdown(GTK_POPOVER(popover));
    return TRUE;
  }
  // FALSE hands every other key on to the entry, which needs it for typing.
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return FALSE;
  (event->state & GDK_SHIFT_MASK) != 0 ? webkit_find_controller_search_previous(finder(entry))
                                       : webkit_find_controller_search_next(finder(entry));
  return TRUE;
}

void on_closed(GtkPopover*, gpointer entry) {
  webkit_find_controller_search_finish(finder(GTK_WIDGET(entry)));
}

GtkWidget* make_find_bar(WebKitWebView* web_view) {
  GtkWidget* popover = gtk_popover_new(GTK_WIDGET(web_view));
  GtkWidget* entry = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 28);
  // A plain pointer without a reference: the web view holds the popover, so a reference back would
  // keep both alive for good.
  g_object_set_data(G_OBJECT(entry), "web-view", web_view);
  gtk_container_add(GTK_CONTAINER(popover), entry);
  gtk_container_set_border_width(GTK_CONTAINER(popover), 6);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  g_signal_connect(entry, "search-changed", G_CALLBACK(&on_search_changed), nullptr);
  g_signal_connect(entry, "key-press-event", G_CALLBACK(&on_entry_key), popover);
  g_signal_connect(popover, "closed", G_CALLBACK(&on_closed), entry);
  gtk_widget_show(entry);
  g_object_set_data(G_OBJECT(popover), "entry", entry);
  return popover;
}

}  // namespace

void show_find_bar(WebKitWebView* web_view) {
  auto* popover = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(web_view), kDataKey));
  if (popover == nullptr) {
    popover = make_find_bar(web_view);
    // Held by the web view, whether or not GTK has destroyed it with the window already.
    g_object_ref_sink(popover);
    // Runs when the web view goes. The reference taken above keeps the pointer valid here even if
    // the widget was destroyed earlier.
    g_object_set_data_full(G_OBJECT(web_view), kDataKey, popover, [](gpointer p) {
      gtk_widget_destroy(GTK_WIDGET(p));
      g_object_unref(p);
    });
  }
  // Pointing at the middle of the web view's top edge.
  const GdkRectangle top{gtk_widget_get_allocated_width(GTK_WIDGET(web_view)) / 2, 0, 1, 1};
  // The width is read at each opening because the window may have been resized: 1000 wide gives x
  // = 500.
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &top);
  gtk_popover_popup(GTK_POPOVER(popover));
  auto* entry = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(popover), "entry"));
  gtk_widget_grab_focus(entry);
  // Selects the whole old text, so that typing replaces it.
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
}

}  // namespace virel::gtk
