// Native menus of the Linux backend: a GtkMenuBar above the web view, and popup GtkMenus, built
// from the core's MenuModel. A click reports the item's resource id back to the core.
#include <memory>

#include "gtk/gobject_ptr.h"
#include "gtk/window_gtk.h"

namespace virel::gtk {
namespace {

// What a menu's items report to; shared by the items of one menu, freed with the last of them.
struct Activation {
  MenuActivated activated;
  std::optional<std::uint64_t> clicked;  // a popup's choice, read when it closes
  bool popup = false;
};
using ActivationPtr = std::shared_ptr<Activation>;

struct ItemData {
  ActivationPtr activation;
  std::uint64_t id;
};

void on_activate(GtkMenuItem*, gpointer data) {
  auto* item = static_cast<ItemData*>(data);
  if (item->activation->popup) {
    item->activation->clicked = item->id;  // answered when the popup closes
  } else if (item->activation->activated) {
    item->activation->activated(item->id);
  }
}

void free_item(gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }

guint keyval_of(const std::string& key) {
  static constexpr std::pair<std::string_view, const char*> kNames[] = {
      {"Enter", "Return"},  {"Escape", "Escape"},     {"Space", "space"},        {"Tab", "Tab"},
      {"Backspace", "BackSpace"}, {"Delete", "Delete"}, {"Insert", "Insert"},    {"Home", "Home"},
      {"End", "End"},       {"PageUp", "Page_Up"},    {"PageDown", "Page_Down"}, {"Up", "Up"},
      {"Down", "Down"},     {"Left", "Left"},         {"Right", "Right"},        {"Plus", "plus"},
      {"Minus", "minus"}};
  for (const auto& [name, gdk] : kNames) {
    if (name == key) return gdk_keyval_from_name(gdk);
  }
  // Letters by their lowercase keyval, so that Shift is a modifier of its own; digits and F keys as
  // they are named.
  if (key.size() == 1) return gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(key[0])));
  return gdk_keyval_from_name(key.c_str());
}

GdkModifierType modifiers_of(const Accelerator& accelerator) {
  int mods = 0;
  if (accelerator.control) mods |= GDK_CONTROL_MASK;
  if (accelerator.shift) mods |= GDK_SHIFT_MASK;
  if (accelerator.alt) mods |= GDK_MOD1_MASK;
  if (accelerator.super) mods |= GDK_SUPER_MASK;
  return GdkModifierType(mods);
}

GtkWidget* labelled_item(const MenuEntry& entry) {
  if (entry.kind == MenuEntry::Kind::check) {
    GtkWidget* item = gtk_check_menu_item_new_with_mnemonic(entry.text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    return item;
  }
  if (entry.kind == MenuEntry::Kind::icon && entry.icon && !entry.icon->rgba.empty()) {
    // An icon beside the label; GtkImageMenuItem is deprecated, so the item holds a box of both.
    GtkWidget* item = gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    const Image& icon = *entry.icon;
    GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GObjectPtr<GdkPixbuf> pixbuf{gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8,
                                                           static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                           static_cast<int>(icon.width) * 4)};
    g_bytes_unref(pixels);
    GObjectPtr<GdkPixbuf> small{gdk_pixbuf_scale_simple(pixbuf.get(), 16, 16, GDK_INTERP_BILINEAR)};
    gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(small.get()));
    GtkWidget* label = gtk_accel_label_new(entry.text.c_str());
    gtk_label_set_use_underline(GTK_LABEL(label), TRUE);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    return item;
  }
  return gtk_menu_item_new_with_mnemonic(entry.text.c_str());
}

void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, const ActivationPtr& activation,
          GtkAccelGroup* accelerators) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::Kind::separator) {
      gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* item = labelled_item(entry);
    gtk_widget_set_sensitive(item, entry.enabled);
    if (entry.kind == MenuEntry::Kind::submenu) {
      GtkWidget* submenu = gtk_menu_new();
      if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
      fill(GTK_MENU_SHELL(submenu), entry.items, activation, accelerators);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
      g_signal_connect_data(item, "activate", G_CALLBACK(&on_activate), new ItemData{activation, entry.id},
                            &free_item, GConnectFlags(0));
      if (entry.accelerator && accelerators != nullptr) {
        const guint key = keyval_of(entry.accelerator->key);
        if (key != 0 && key != GDK_KEY_VoidSymbol) {
          gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers_of(*entry.accelerator),
                                     GTK_ACCEL_VISIBLE);
        }
      }
    }
    gtk_menu_shell_append(shell, item);
  }
}

// A popup's end: GTK deactivates the menu before it activates the clicked item, so the answer
// waits for the loop's next turn.
struct Popup {
  ActivationPtr activation;
  GtkWidget* menu;  // a reference of ours, so that a menu destroyed with its window stays valid
};

gboolean answer_popup(gpointer data) {
  std::unique_ptr<Popup> popup(static_cast<Popup*>(data));
  MenuActivated done = std::move(popup->activation->activated);
  const std::optional<std::uint64_t> clicked = popup->activation->clicked;
  gtk_widget_destroy(popup->menu);
  g_object_unref(popup->menu);
  if (done) done(clicked);
  return G_SOURCE_REMOVE;
}

// The popup closed (or went with its window): answered once, on the loop's next turn.
void on_popup_closed(GtkWidget* menu, gpointer data) {
  g_signal_handlers_disconnect_by_data(menu, data);
  g_idle_add(&answer_popup, data);
}

}  // namespace

Result<void> WebViewWindow::set_menu_bar(const MenuModel& menu, MenuActivated activated) {
  if (window_ == nullptr) return Error{"the window is gone"};
  if (menu_bar_ == nullptr) {
    // Above the web view, in the box that holds it and the download strip: the web view stays
    // where it is, and the window's minimum size stays that of the box.
    GtkWidget* box = gtk_widget_get_parent(GTK_WIDGET(web_view_));
    menu_bar_ = gtk_menu_bar_new();
    gtk_box_pack_start(GTK_BOX(box), menu_bar_, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box), menu_bar_, 0);
    accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(window_, accelerators_);
    g_object_unref(accelerators_);  // the window holds it
  }
  // A menu set again replaces the bar's items.
  GList* old = gtk_container_get_children(GTK_CONTAINER(menu_bar_));
  for (GList* item = old; item != nullptr; item = item->next) gtk_widget_destroy(GTK_WIDGET(item->data));
  g_list_free(old);
  auto activation = std::make_shared<Activation>(Activation{std::move(activated), std::nullopt, false});
  fill(GTK_MENU_SHELL(menu_bar_), menu.items, activation, accelerators_);
  gtk_widget_show_all(menu_bar_);
  return {};
}

void WebViewWindow::close_menus() {
  // The menus that a window's menus hold open (the menu bar's, a popup at its web view, the engine's
  // own menus there), and then whichever menu holds the grab still.
  if (menu_bar_ != nullptr) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu_bar_));
  if (web_view_ != nullptr) {
    GList* attached = gtk_menu_get_for_attach_widget(GTK_WIDGET(web_view_));
    for (GList* menu = attached; menu != nullptr; menu = menu->next) {
      if (gtk_widget_get_visible(GTK_WIDGET(menu->data))) gtk_menu_shell_cancel(GTK_MENU_SHELL(menu->data));
    }
  }
  for (int i = 0; i < 8; ++i) {
    GtkWidget* grab = gtk_grab_get_current();
    if (grab == nullptr || !GTK_IS_MENU_SHELL(grab)) break;
    gtk_menu_shell_cancel(GTK_MENU_SHELL(grab));
  }
}

Result<void> WebViewWindow::popup_menu(const MenuModel& menu, MenuPosition at, MenuActivated done) {
  if (window_ == nullptr) return Error{"the window is gone"};
  GtkWidget* popup = gtk_menu_new();
  auto activation = std::make_shared<Activation>(Activation{std::move(done), std::nullopt, true});
  fill(GTK_MENU_SHELL(popup), menu.items, activation, nullptr);
  gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(web_view_), nullptr);
  gtk_widget_show_all(popup);
  auto* holder = new Popup{activation, GTK_WIDGET(g_object_ref(popup))};
  g_signal_connect(popup, "deactivate", G_CALLBACK(&on_popup_closed), holder);
  g_signal_connect(popup, "destroy", G_CALLBACK(&on_popup_closed), holder);
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(web_view_));
  if (at.x && at.y && target != nullptr) {
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(web_view_)));
    const GdkRectangle rect{static_cast<int>(*at.x / scale), static_cast<int>(*at.y / scale), 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(popup), target, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
  }
  // GTK shows no popup that cannot grab the pointer; such a popup is over at once.
  if (!gtk_widget_get_visible(popup)) on_popup_closed(popup, holder);
  return {};
}

}  // namespace virel::gtk
