// Native menus of the Windows backend: a window's menu bar and popup menus, built as HMENU trees
// from the core's MenuModel.
//
// Windows reports a click on the bar as WM_COMMAND with a 16-bit id, so each item of the bar gets
// a small command id of its own that maps back to the item's resource id, and keeps it while the
// page changes the bar. A change of one item changes that item alone, where it stands. A popup answers through
// TrackPopupMenu's return value instead, and runs on the event loop's next turn, outside the engine
// callback that asked for it, since its modal loop would otherwise run inside that callback.
//
//   WindowMenus menus(hwnd);
//   menus.set_bar(model, [](std::optional<std::uint64_t> rid) { ... });   // GetMenu(hwnd) now set
//   // in the window's message handling: if (message == WM_COMMAND) menus.command(wparam, lparam);
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/result.h"
#include "core/window/shell_platform.h"
#include "win32/handle_win32.h"

namespace virel::win32 {

class WindowMenus {
 public:
  explicit WindowMenus(HWND window) : window_(window) {}
  WindowMenus(const WindowMenus&) = delete;
  WindowMenus& operator=(const WindowMenus&) = delete;

  // Makes `menu` the window's menu bar, in place of the one before (the window owns the menu
  // that it shows, and destroys it with itself). The client area shrinks by the bar.
  Result<void> set_bar(const MenuModel& menu, MenuActivated activated);
  // Changes one item of the bar in place (SetMenuItemInfoW on it alone): its text and accelerator,
  // whether it is enabled or checked, its icon. An error when the bar holds no item of `item.id`.
  Result<void> update_item(const MenuEntry& item);
  // Shows `menu` on the loop's next turn at `at` (the client area's physical pixels) or at the
  // cursor; `done` runs once when it closes, with the chosen item or nothing, also when the window
  // went meanwhile. Popups asked for while one is open follow it, one at a time.
  Result<void> popup(const MenuModel& menu, MenuPosition at, MenuActivated done);
  // A WM_COMMAND of the window: true when it was a click on an item of the bar, which has then
  // been reported (a check item's mark flips first, as the click flips the item).
  bool command(WPARAM wparam, LPARAM lparam);
  // A key pressed in the window (the engine's AcceleratorKeyPressed gives them): true when it is the
  // accelerator of an enabled item of the bar, which then runs as if clicked. The editing items'
  // keys stay the engine's, which carries them out itself (a page's script may not paste).
  bool press(const Accelerator& key);
  // The popup open on this thread closes with nothing chosen, ending its modal loop; the popups
  // waiting after it open no more once their window is gone.
  static void close_open_popup();

  // A bar item as this window's WM_COMMAND names it: its resource id, whether it is a check item,
  // and its accelerator.
  struct Item {
    std::uint64_t id;
    bool check;
    std::optional<Accelerator> accelerator;
    bool editing;  // an editing command of the default menu
  };
  // Where an item of the bar stands: its menu, its position there, and its command id (0 for an
  // item that opens a submenu).
  struct Place {
    HMENU menu;
    UINT position;
    UINT command;
  };

 private:
  bool activate(UINT id);

  HWND window_;
  std::map<UINT, Item> bar_items_;          // by command id
  std::map<std::uint64_t, UINT> bar_ids_;  // the command id of a resource's item
  UINT next_bar_id_ = 1;
  std::map<std::uint64_t, Place> bar_places_;          // by resource id
  std::map<std::uint64_t, BitmapHandle> bar_icons_;  // the bar's icon items show these, by resource id
  MenuActivated activated_;
  // Expires with this object, so that a popup still waiting knows its window went.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The accelerator that a key of a Win32 virtual-key code and the modifiers held make, as the menu
// model writes accelerators; nothing for a key that no accelerator names.
std::optional<Accelerator> accelerator_of_key(UINT virtual_key, bool control, bool shift, bool alt, bool win);

}  // namespace virel::win32
