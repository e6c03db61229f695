// Native menus of the Linux backend: a GtkMenuBar above the web view, and popup GtkMenus, built
// from the core's MenuModel. A click reports the item's resource id back to the core. The bar keeps
// its items' widgets by id, so that a change of one item changes those widgets alone.
#include <map>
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

// An icon item's picture at the menu's size; none for an image that holds no pixels.
GObjectPtr<GdkPixbuf> small_icon(const std::shared_ptr<const Image>& icon) {
  if (!icon || icon->rgba.empty() || icon->rgba.size() != std::size_t{icon->width} * icon->height * 4) return nullptr;
  GBytes* pixels = g_bytes_new(icon->rgba.data(), icon->rgba.size());
  GObjectPtr<GdkPixbuf> pixbuf{gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                                         static_cast<int>(icon->height), static_cast<int>(icon->width) * 4)};
  g_bytes_unref(pixels);
  return GObjectPtr<GdkPixbuf>{gdk_pixbuf_scale_simple(pixbuf.get(), 16, 16, GDK_INTERP_BILINEAR)};
}

// What an item of the bar is made of, so that a change of the item changes these widgets alone.
struct BarItem {
  GtkWidget* item = nullptr;
  GtkWidget* label = nullptr;  // an icon item's label; the others show theirs through the item
  GtkWidget* image = nullptr;  // an icon item's picture
  guint key = 0;               // the accelerator added to the item, when not 0
  GdkModifierType modifiers{};
};

// A menu item showing `entry`; an icon item holds a box of its picture and its label (GtkImageMenuItem
// is deprecated), with the picture empty while it has none.
BarItem labelled_item(const MenuEntry& entry) {
  BarItem made;
  if (entry.kind == MenuEntry::Kind::check) {
    made.item = gtk_check_menu_item_new_with_mnemonic(entry.text.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(made.item), entry.checked);
  } else if (entry.kind == MenuEntry::Kind::icon) {
    made.item = gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    const GObjectPtr<GdkPixbuf> picture = small_icon(entry.icon);
    made.image = picture ? gtk_image_new_from_pixbuf(picture.get()) : gtk_image_new();
    gtk_widget_set_size_request(made.image, 16, 16);
    gtk_container_add(GTK_CONTAINER(box), made.image);
    made.label = gtk_accel_label_new(entry.text.c_str());
    gtk_label_set_use_underline(GTK_LABEL(made.label), TRUE);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(made.label), made.item);
    gtk_box_pack_start(GTK_BOX(box), made.label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(made.item), box);
  } else {
    made.item = gtk_menu_item_new_with_mnemonic(entry.text.c_str());
  }
  return made;
}

void add_accelerator(BarItem& item, const std::optional<Accelerator>& accelerator, GtkAccelGroup* accelerators) {
  if (!accelerator || accelerators == nullptr) return;
  const guint key = keyval_of(accelerator->key);
  if (key == 0 || key == GDK_KEY_VoidSymbol) return;
  item.key = key;
  item.modifiers = modifiers_of(*accelerator);
  gtk_widget_add_accelerator(item.item, "activate", accelerators, item.key, item.modifiers, GTK_ACCEL_VISIBLE);
}

using BarItems = std::map<std::uint64_t, BarItem>;

// `items`: where the bar keeps its items by id; null for a popup, which is never changed.
void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, const ActivationPtr& activation,
          GtkAccelGroup* accelerators, BarItems* items) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::Kind::separator) {
      gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
      continue;
    }
    BarItem item = labelled_item(entry);
    gtk_widget_set_sensitive(item.item, entry.enabled);
    if (entry.kind == MenuEntry::Kind::submenu) {
      GtkWidget* submenu = gtk_menu_new();
      if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
      fill(GTK_MENU_SHELL(submenu), entry.items, activation, accelerators, items);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item.item), submenu);
    } else {
      g_signal_connect_data(item.item, "activate", G_CALLBACK(&on_activate), new ItemData{activation, entry.id},
                            &free_item, GConnectFlags(0));
      add_accelerator(item, entry.accelerator, accelerators);
    }
    gtk_menu_shell_append(shell, item.item);
    if (items != nullptr) (*items)[entry.id] = item;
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

struct WebViewWindow::BarItemsOfWindow {
  BarItems items;  // by resource id; the widgets are the bar's, and go with it
};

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
  if (!bar_items_) bar_items_ = std::make_shared<BarItemsOfWindow>();
  bar_items_->items.clear();
  auto activation = std::make_shared<Activation>(Activation{std::move(activated), std::nullopt, false});
  fill(GTK_MENU_SHELL(menu_bar_), menu.items, activation, accelerators_, &bar_items_->items);
  gtk_widget_show_all(menu_bar_);
  return {};
}

Result<void> WebViewWindow::update_menu_item(const MenuEntry& entry) {
  if (window_ == nullptr || !bar_items_) return Error{"the window shows no menu bar"};
  const auto found = bar_items_->items.find(entry.id);
  if (found == bar_items_->items.end()) return Error{"the menu bar holds no such item"};
  BarItem& item = found->second;
  if (item.label != nullptr) {
    gtk_label_set_text_with_mnemonic(GTK_LABEL(item.label), entry.text.c_str());
  } else {
    gtk_menu_item_set_label(GTK_MENU_ITEM(item.item), entry.text.c_str());
  }
  gtk_widget_set_sensitive(item.item, entry.enabled);
  if (GTK_IS_CHECK_MENU_ITEM(item.item)) {
    // Setting the mark activates the item, as a click would: that is no click to report.
    g_signal_handlers_block_matched(item.item, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(&on_activate),
                                    nullptr);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item.item), entry.checked);
    g_signal_handlers_unblock_matched(item.item, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                      reinterpret_cast<gpointer>(&on_activate), nullptr);
  }
  if (entry.kind != MenuEntry::Kind::submenu) {
    if (item.key != 0) gtk_widget_remove_accelerator(item.item, accelerators_, item.key, item.modifiers);
    item.key = 0;
    add_accelerator(item, entry.accelerator, accelerators_);
  }
  if (item.image != nullptr) {
    const GObjectPtr<GdkPixbuf> picture = small_icon(entry.icon);
    if (picture) {
      gtk_image_set_from_pixbuf(GTK_IMAGE(item.image), picture.get());
    } else {
      gtk_image_clear(GTK_IMAGE(item.image));
    }
  }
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
  fill(GTK_MENU_SHELL(popup), menu.items, activation, nullptr, nullptr);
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
