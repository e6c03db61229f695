#include "win32/menu_win32.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/icon/icon.h"
#include "core/window/menu_label.h"
#include "win32/dpi_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

void destroy_menu(HMENU menu) { DestroyMenu(menu); }
using MenuHandle = UniqueHandle<HMENU, &destroy_menu>;  // destroys its submenus with it

// One HMENU tree, its items by command id and where each item stands, and the bitmaps of its icon
// items, which a menu only borrows: they go when the menu has gone.
struct BuiltMenu {
  MenuHandle menu;
  std::map<UINT, WindowMenus::Item> items;
  std::map<std::uint64_t, WindowMenus::Place> places;  // by resource id
  std::map<std::uint64_t, BitmapHandle> icons;         // by resource id
  int icon_side = 16;  // pixels, at the window's DPI
  // The command id of an item by its resource id; 0 when the 16 bits of WM_COMMAND are used up.
  std::function<UINT(std::uint64_t)> id_of;
};

std::size_t item_count(const std::vector<MenuEntry>& entries) {
  std::size_t count = entries.size();
  for (const MenuEntry& entry : entries) count += item_count(entry.items);
  return count;
}

// An icon item's picture: the image at the small icon size as a 32-bit bitmap, whose alpha the
// menu blends with, premultiplied. None when it cannot be made; the item then shows its text only.
BitmapHandle menu_bitmap(const Image& icon, int side) {
  const std::optional<Image> small = scale_image(icon, static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side));
  if (!small) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;  // top-down, as the image's rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  BitmapHandle bitmap{CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)};
  if (!bitmap || bits == nullptr) return {};
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < small->rgba.size(); i += 4) {  // RGBA -> premultiplied BGRA
    const unsigned alpha = small->rgba[i + 3];
    out[i] = static_cast<std::uint8_t>(small->rgba[i + 2] * alpha / 255);
    out[i + 1] = static_cast<std::uint8_t>(small->rgba[i + 1] * alpha / 255);
    out[i + 2] = static_cast<std::uint8_t>(small->rgba[i] * alpha / 255);
    out[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  return bitmap;
}

// The text an item shows: its label and, unless it opens a submenu (which runs nothing), its
// accelerator in Windows's words.
Result<std::wstring> label_of(const MenuEntry& entry) {
  auto wide = to_utf16(win32_menu_label(entry.text, entry.kind == MenuEntry::Kind::submenu ? std::nullopt : entry.accelerator));
  if (!wide) return Error{"a menu text is not valid UTF-8"};
  return std::move(*wide);
}

UINT state_of(const MenuEntry& entry) {
  return (entry.enabled ? MFS_ENABLED : MFS_DISABLED) |
         (entry.kind == MenuEntry::Kind::check && entry.checked ? MFS_CHECKED : MFS_UNCHECKED);
}

Result<void> fill(HMENU menu, const std::vector<MenuEntry>& entries, BuiltMenu& built) {
  for (const MenuEntry& entry : entries) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    info.fType = MFT_SEPARATOR;
    std::wstring label;
    MenuHandle submenu;
    UINT command = 0;
    if (entry.kind != MenuEntry::Kind::separator) {
      auto wide = label_of(entry);
      if (!wide) return wide.error();
      label = std::move(*wide);
      info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE;
      info.fType = MFT_STRING;
      info.dwTypeData = label.data();
      info.fState = state_of(entry);
    }
    if (entry.kind == MenuEntry::Kind::submenu) {
      submenu.reset(CreatePopupMenu());
      if (!submenu) return Error{"cannot make a submenu: " + describe_error(GetLastError())};
      if (auto filled = fill(submenu.get(), entry.items, built); !filled) return filled;
      info.fMask |= MIIM_SUBMENU;
      info.hSubMenu = submenu.get();
    } else if (entry.kind != MenuEntry::Kind::separator) {
      command = built.id_of(entry.id);
      if (command == 0) return Error{"a Windows menu holds at most 65535 items"};
      built.items[command] = {entry.id, entry.kind == MenuEntry::Kind::check, entry.accelerator, entry.editing};
      info.fMask |= MIIM_ID;
      info.wID = command;
    }
    if (entry.kind == MenuEntry::Kind::icon && entry.icon) {
      if (BitmapHandle icon = menu_bitmap(*entry.icon, built.icon_side)) {
        info.fMask |= MIIM_BITMAP;
        info.hbmpItem = icon.get();
        built.icons[entry.id] = std::move(icon);
      }
    }
    const auto position = static_cast<UINT>(GetMenuItemCount(menu));
    if (!InsertMenuItemW(menu, position, TRUE, &info)) {
      return Error{"cannot add a menu item: " + describe_error(GetLastError())};
    }
    submenu.release();  // the menu holds it now
    if (entry.kind != MenuEntry::Kind::separator) built.places[entry.id] = {menu, position, command};
  }
  return {};
}

Result<BuiltMenu> build(const MenuModel& model, bool bar, HWND window, std::function<UINT(std::uint64_t)> id_of) {
  BuiltMenu built;
  built.id_of = std::move(id_of);
  built.menu.reset(bar ? CreateMenu() : CreatePopupMenu());
  if (!built.menu) return Error{"cannot make a menu: " + describe_error(GetLastError())};
  built.icon_side = MulDiv(16, static_cast<int>(dpi_of_window(window)), 96);
  if (auto filled = fill(built.menu.get(), model.items, built); !filled) return filled.error();
  return built;
}

// A popup waiting for the loop's next turn.
struct PendingPopup {
  std::weak_ptr<int> alive;  // its window's menus
  HWND window;
  std::shared_ptr<BuiltMenu> menu;
  POINT at;  // on the screen
  MenuActivated done;
};

// The popups of this thread (the windows' thread) in the order asked, and whether one is open.
std::deque<PendingPopup>& pending_popups() {
  thread_local std::deque<PendingPopup> queue;
  return queue;
}
bool& popup_open() {
  thread_local bool open = false;
  return open;
}

std::optional<std::uint64_t> track(const PendingPopup& popup) {
  // A menu of a window that is not in the foreground would not close on a click elsewhere.
  SetForegroundWindow(popup.window);
  const UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN;
  const auto chosen = static_cast<UINT>(
      TrackPopupMenuEx(popup.menu->menu.get(), flags, popup.at.x, popup.at.y, popup.window, nullptr));
  PostMessageW(popup.window, WM_NULL, 0, 0);  // lets the window's loop notice the menu's end
  const auto found = popup.menu->items.find(chosen);
  if (found == popup.menu->items.end()) return std::nullopt;
  return found->second.id;
}

// Runs from the event loop (a thread timer has no window procedure above it), so that nothing
// below it is left running on a window that the popup's modal loop saw destroyed.
void CALLBACK show_next_popup(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  std::deque<PendingPopup>& queue = pending_popups();
  if (popup_open() || queue.empty()) return;  // the open one asks again when it closes
  PendingPopup next = std::move(queue.front());
  queue.pop_front();
  std::optional<std::uint64_t> chosen;
  if (!next.alive.expired() && IsWindow(next.window)) {
    popup_open() = true;
    chosen = track(next);
    popup_open() = false;
  }
  if (!queue.empty()) SetTimer(nullptr, 0, 0, &show_next_popup);
  next.done(chosen);
}

}  // namespace

Result<void> WindowMenus::set_bar(const MenuModel& menu, MenuActivated activated) {
  // An item keeps its command id from one bar to the next, so that a click still on its way when
  // the page changed the bar reaches the item clicked, or none. Ids are not reused until the 16
  // bits run out; then the numbering starts again.
  if (next_bar_id_ + item_count(menu.items) > 0xFFFF) {
    bar_ids_.clear();
    next_bar_id_ = 1;
  }
  std::map<std::uint64_t, UINT> ids;
  UINT next = next_bar_id_;
  auto built = build(menu, true, window_, [&](std::uint64_t rid) -> UINT {
    if (const auto kept = bar_ids_.find(rid); kept != bar_ids_.end()) return ids[rid] = kept->second;
    return next > 0xFFFF ? 0 : ids[rid] = next++;
  });
  if (!built) return built.error();
  const HMENU before = GetMenu(window_);
  // The window fits its client area to the bar, and the engine's view follows its WM_SIZE.
  if (!SetMenu(window_, built->menu.get())) return Error{"cannot show the menu bar: " + describe_error(GetLastError())};
  built->menu.release();
  if (before != nullptr) DestroyMenu(before);
  bar_icons_ = std::move(built->icons);  // after the menu that showed the old ones went
  bar_items_ = std::move(built->items);
  bar_places_ = std::move(built->places);
  bar_ids_ = std::move(ids);
  next_bar_id_ = next;
  activated_ = std::move(activated);
  return {};
}

Result<void> WindowMenus::update_item(const MenuEntry& entry) {
  const auto place = bar_places_.find(entry.id);
  if (place == bar_places_.end() || GetMenu(window_) == nullptr) return Error{"the menu bar holds no such item"};
  auto label = label_of(entry);
  if (!label) return label.error();
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING | MIIM_STATE;
  info.dwTypeData = label->data();
  info.fState = state_of(entry);
  BitmapHandle icon;
  if (entry.kind == MenuEntry::Kind::icon) {
    const int side = MulDiv(16, static_cast<int>(dpi_of_window(window_)), 96);
    if (entry.icon) icon = menu_bitmap(*entry.icon, side);
    info.fMask |= MIIM_BITMAP;
    info.hbmpItem = icon.get();
  }
  if (!SetMenuItemInfoW(place->second.menu, place->second.position, TRUE, &info)) {
    return Error{"cannot change a menu item: " + describe_error(GetLastError())};
  }
  if (entry.kind == MenuEntry::Kind::icon) {
    // The menu shows the new bitmap now; the old one may go.
    if (icon) {
      bar_icons_[entry.id] = std::move(icon);
    } else {
      bar_icons_.erase(entry.id);
    }
  }
  if (const auto item = bar_items_.find(place->second.command); item != bar_items_.end()) {
    item->second.accelerator = entry.accelerator;
  }
  DrawMenuBar(window_);
  return {};
}

Result<void> WindowMenus::popup(const MenuModel& menu, MenuPosition at, MenuActivated done) {
  auto built = build(menu, false, window_, [next = UINT{0}](std::uint64_t) mutable -> UINT {
    return next < 0xFFFF ? ++next : 0;
  });
  if (!built) return built.error();
  POINT point{};
  if (at.x && at.y) {
    point = POINT{static_cast<LONG>(*at.x), static_cast<LONG>(*at.y)};
    ClientToScreen(window_, &point);
  } else {
    GetCursorPos(&point);
  }
  if (SetTimer(nullptr, 0, 0, &show_next_popup) == 0) {
    return Error{"cannot show the menu: " + describe_error(GetLastError())};
  }
  pending_popups().push_back(
      {alive_, window_, std::make_shared<BuiltMenu>(std::move(*built)), point, std::move(done)});
  return {};
}

void WindowMenus::close_open_popup() {
  if (popup_open()) EndMenu();
}

bool WindowMenus::command(WPARAM wparam, LPARAM lparam) {
  // A control's notification carries its window, an accelerator table's command a 1 in the high word.
  if (lparam != 0 || HIWORD(wparam) != 0) return false;
  return activate(LOWORD(wparam));
}

bool WindowMenus::press(const Accelerator& key) {
  for (const auto& [id, item] : bar_items_) {
    if (item.accelerator == key && !item.editing) return activate(id);
  }
  return false;
}

bool WindowMenus::activate(UINT id) {
  const auto found = bar_items_.find(id);
  if (found == bar_items_.end()) return false;
  const HMENU bar = GetMenu(window_);
  const UINT state = GetMenuState(bar, id, MF_BYCOMMAND);
  // Only what a click could choose: a message posted for a disabled item is not one.
  if (state == static_cast<UINT>(-1) || (state & (MF_DISABLED | MF_GRAYED)) != 0) return false;
  const Item item = found->second;
  if (item.check) CheckMenuItem(bar, id, MF_BYCOMMAND | ((state & MF_CHECKED) != 0 ? MF_UNCHECKED : MF_CHECKED));
  // A copy: the click may set a new bar, and with it a new callback, while this one runs.
  if (const MenuActivated activated = activated_) activated(item.id);
  return true;
}

std::optional<Accelerator> accelerator_of_key(UINT virtual_key, bool control, bool shift, bool alt, bool win) {
  static constexpr std::pair<UINT, std::string_view> kNamed[] = {
      {VK_RETURN, "Enter"}, {VK_ESCAPE, "Escape"},  {VK_SPACE, "Space"},     {VK_TAB, "Tab"},
      {VK_BACK, "Backspace"}, {VK_DELETE, "Delete"}, {VK_INSERT, "Insert"},  {VK_HOME, "Home"},
      {VK_END, "End"},      {VK_PRIOR, "PageUp"},    {VK_NEXT, "PageDown"},  {VK_UP, "Up"},
      {VK_DOWN, "Down"},    {VK_LEFT, "Left"},       {VK_RIGHT, "Right"},    {VK_OEM_PLUS, "Plus"},
      {VK_ADD, "Plus"},     {VK_OEM_MINUS, "Minus"}, {VK_SUBTRACT, "Minus"}};
  Accelerator key{.control = control, .shift = shift, .alt = alt, .super = win};
  if ((virtual_key >= 'A' && virtual_key <= 'Z') || (virtual_key >= '0' && virtual_key <= '9')) {
    key.key = std::string(1, static_cast<char>(virtual_key));
  } else if (virtual_key >= VK_F1 && virtual_key <= VK_F24) {
    key.key = "F" + std::to_string(virtual_key - VK_F1 + 1);
  } else {
    for (const auto& [code, name] : kNamed) {
      if (code == virtual_key) key.key = std::string(name);
    }
  }
  if (key.key.empty()) return std::nullopt;
  return key;
}

}  // namespace virel::win32
