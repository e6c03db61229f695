/*
 * Answers two WebView2 events for one window. A key press is offered to the menu bar, then to the
 * core's key policy, and what that policy leaves to be carried out is done here; the key is marked
 * Handled only once one of these has dealt with it. A context menu request has the engine's item
 * collection edited in place. Both handlers are registered with self_, a shared slot that the
 * destructor empties, so a callback does not depend on this object's lifetime.
 */
#include "win32/keys_win32.h"

#include <string>
#include <utility>

#include "win32/text_win32.h"
#include "win32/webview2_events.h"

namespace virel::win32 {
namespace {

// GetKeyState sets the high bit of its SHORT while a key is down, which makes the value negative;
// the low bit is only the toggle state.
bool held(int virtual_key) { return GetKeyState(virtual_key) < 0; }

bool is_separator(ICoreWebView2ContextMenuItem* item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
  return SUCCEEDED(item->get_Kind(&kind)) && kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
}

// A name that cannot be read comes back empty, which menu_item_of_name() turns into
// MenuItem::other.
std::string item_name(ICoreWebView2ContextMenuItem* item) {
  LPWSTR raw = nullptr;
  return SUCCEEDED(item->get_Name(&raw)) ? take_co_string(raw) : std::string();
}

// Null when the item cannot be read, so callers test the pointer before using it.
ComPtr<ICoreWebView2ContextMenuItem> item_at(ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
  ComPtr<ICoreWebView2ContextMenuItem> item;
  if (FAILED(items->GetValueAtIndex(index, item.put()))) item.reset();
  return item;
}

// A failed count reads as zero, which ends the loops over the collection.
UINT32 count_of(ICoreWebView2ContextMenuItemCollection* items) {
  UINT32 count = 0;
  return SUCCEEDED(items->get_Count(&count)) ? count : 0;
}

// No separator first, last, or after another: what removing items leaves behind.
void tidy_separators(ICoreWebView2ContextMenuItemCollection* items) {
  // Starting at false makes a leading separator count as one too many. With separator, A,
  // separator, separator, B, separator, this loop leaves A, separator, B, separator, and the check
  // after it drops the last one.
  bool after_item = false;
  for (UINT32 index = 0; index < count_of(items);) {
    const ComPtr<ICoreWebView2ContextMenuItem> item = item_at(items, index);
    const bool separator = item && is_separator(item.get());
    if (separator && !after_item) {
      // The next item slides into this index, so the index stays and the loop reads the count
      // afresh.
      items->RemoveValueAtIndex(index);
      continue;
    }
    after_item = !separator;
    ++index;
  }
  // No two separators are neighbours now, so at most one is last.
  if (const UINT32 count = count_of(items); count > 0) {
    if (const auto last = item_at(items, count - 1); last && is_separator(last.get())) items->RemoveValueAtIndex(count - 1);
  }
}

// Removes the items the core drops, in submenus too; a submenu left empty goes as well.
void keep_items(ICoreWebView2ContextMenuItemCollection* items, const MenuContext& context) {
  for (UINT32 index = 0; index < count_of(items);) {
    const ComPtr<ICoreWebView2ContextMenuItem> item = item_at(items, index);
    // An unreadable item ends the pass: the items from here on stay, and the separators of this
    // level are not tidied.
    if (!item) return;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
    item->get_Kind(&kind);
    bool keep = true;
    if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
      ComPtr<ICoreWebView2ContextMenuItemCollection> children;
      if (SUCCEEDED(item->get_Children(children.put())) && children) {
        // Children are filtered before they are counted, so a submenu left with nothing but
        // separators, which the nested call tidies away, is empty here and goes too. One whose
        // children cannot be read stays.
        keep_items(children.get(), context);
        keep = count_of(children.get()) > 0;
      }
    } else if (kind != COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
      // Separators are not judged here, since whether one is needed depends on which neighbours
      // survive.
      keep = keep_menu_item(menu_item_of_name(item_name(item.get())), context);
    }
    if (keep) {
      ++index;
    } else {
      items->RemoveValueAtIndex(index);
    }
  }
  tidy_separators(items);
}

}  // namespace

// Letter and digit codes equal the uppercase ASCII characters whatever Shift does, so 'R' matches
// both r and R.
Key key_of_virtual_key(UINT virtual_key) {
  switch (virtual_key) {
    case VK_F5: return Key::f5;
    case 'R': return Key::r;
    case 'P': return Key::p;
    case 'F': return Key::f;
    case VK_LEFT: return Key::left;
    case VK_RIGHT: return Key::right;
    case VK_OEM_PLUS:  // the = key, + with Shift
    case VK_ADD: return Key::plus;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: return Key::minus;
    case '0':
    case VK_NUMPAD0: return Key::zero;
    default: return Key::other;
  }
}

MenuItem menu_item_of_name(std::string_view name) {
  static constexpr std::pair<std::string_view, MenuItem> kNamed[] = {
      {"cut", MenuItem::cut},
      {"selectAll", MenuItem::select_all},
      {"reload", MenuItem::reload},
      {"stop", MenuItem::stop},
      {"inspectElement", MenuItem::inspect},
      {"saveAs", MenuItem::save},  // the page itself, as a download
  };
  // Whole names are matched first; the prefix tests below are for families of names. An "open"
  // name without "InNew" falls through to other.
  for (const auto& [known, item] : kNamed) {
    if (name == known) return item;
  }
  // The engine names its items by what they do: "openLinkInNewWindow", "saveImageAs",
  // "copyLinkLocation", "pasteAndMatchStyle".
  if (name.starts_with("open") && name.find("InNew") != std::string_view::npos) return MenuItem::open_in_new_window;
  if (name.starts_with("save")) return MenuItem::save;
  if (name.starts_with("copy")) return MenuItem::copy;
  if (name.starts_with("paste")) return MenuItem::paste;
  return MenuItem::other;
}

Result<std::unique_ptr<WindowKeys>> WindowKeys::attach(ComPtr<ICoreWebView2Controller> controller,
                                                       ComPtr<ICoreWebView2> webview, ShellWindow& window,
                                                       WindowMenus& menus, bool devtools) {
  std::unique_ptr<WindowKeys> made(new WindowKeys(std::move(controller), std::move(webview), window, menus, devtools));
  // If the second registration fails after the first succeeded, the destructor of `made` clears
  // self_, so the key handler is not left with a dangling pointer.
  if (auto listening = made->listen(); !listening) return listening.error();
  return made;
}

// self_ holds this object's address, which stays valid because the object lives on the heap and
// cannot be copied or moved.
WindowKeys::WindowKeys(ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> webview, ShellWindow& window,
                       WindowMenus& menus, bool devtools)
    : controller_(std::move(controller)),
      webview_(std::move(webview)),
      window_(window),
      menus_(menus),
      devtools_(devtools),
      self_(std::make_shared<WindowKeys*>(this)) {}

WindowKeys::~WindowKeys() { *self_ = nullptr; }

Result<void> WindowKeys::listen() {
  if (auto ok = listen_to<ICoreWebView2AcceleratorKeyPressedEventHandler>(
          controller_.get(), &ICoreWebView2Controller::add_AcceleratorKeyPressed, self_, &WindowKeys::key_pressed,
          "follow the web view's keys");
      !ok) {
    return ok;
  }
  // Runtimes without the event show their menu as it is.
  auto with_menus = webview_.query<ICoreWebView2_11>();
  if (!with_menus) return {};
  return listen_to<ICoreWebView2ContextMenuRequestedEventHandler>(
      with_menus.get(), &ICoreWebView2_11::add_ContextMenuRequested, self_, &WindowKeys::context_menu,
      "follow the web view's context menu");
}

// Returns S_OK on every path; the Handled flag alone tells the engine whether the key was used,
// and leaving it unset passes the key on.
HRESULT WindowKeys::key_pressed(ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  UINT virtual_key = 0;
  if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&virtual_key))) return S_OK;
  // Alt chords come as system keys.
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN) return S_OK;
  // A key held down comes again and again, each time with the key already down.
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  // Holding F5 gives repeat false for the first event and true for those after it. An unreadable
  // status counts as a first press.
  const bool repeat = SUCCEEDED(args->get_PhysicalKeyStatus(&status)) && status.WasKeyDown;
  // The menu bar's own accelerators come first: the application chose them for this window.
  const std::optional<Accelerator> accelerator = accelerator_of_key(
      virtual_key, held(VK_CONTROL), held(VK_SHIFT), held(VK_MENU), held(VK_LWIN) || held(VK_RWIN));
  // A disabled or editing item makes press() return false, and the key then goes on to the core's
  // policy.
  if (accelerator && menus_.press(*accelerator)) {
    args->put_Handled(TRUE);
    return S_OK;
  }
  const KeyPress press{{key_of_virtual_key(virtual_key), held(VK_CONTROL), held(VK_SHIFT), held(VK_MENU)}, repeat};
  const KeyOutcome outcome = window_.recovery().key_pressed(press);
  // A taken key needs nothing more; otherwise perform() runs only if the core names an action, and
  // its failure leaves the key to the engine.
  if (outcome.taken || (outcome.carry_out && perform(*outcome.carry_out))) args->put_Handled(TRUE);
  return S_OK;
}

bool WindowKeys::perform(KeyAction action) {
  switch (action) {
    case KeyAction::print:
      // The engine's own print dialog; an older runtime keeps its own Ctrl+P.
      if (auto printing = webview_.query<ICoreWebView2_16>()) {
        return SUCCEEDED(printing->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER));
      }
      return false;
    case KeyAction::find:
      return false;  // the engine's find bar is the window's
    case KeyAction::zoom_in:
    case KeyAction::zoom_out:
    case KeyAction::zoom_reset: {
      double factor = 1.0;
      // The factor is read from the controller at each press, so a zoom made by other means, such
      // as Ctrl and the wheel, is the starting point.
      if (FAILED(controller_->get_ZoomFactor(&factor))) return false;
      return SUCCEEDED(controller_->put_ZoomFactor(zoom_after(factor, action)));
    }
    default:
      return false;
  }
}

HRESULT WindowKeys::context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args) {
  MenuContext context{.devtools = devtools_};
  ComPtr<ICoreWebView2ContextMenuTarget> target;
  BOOL has_link = FALSE;
  // The addresses are fetched only for a link; without one, link_of_other_site keeps its default.
  if (SUCCEEDED(args->get_ContextMenuTarget(target.put())) && target && SUCCEEDED(target->get_HasLinkUri(&has_link)) &&
      has_link) {
    LPWSTR link = nullptr;
    LPWSTR page = nullptr;
    const std::string link_uri = SUCCEEDED(target->get_LinkUri(&link)) ? take_co_string(link) : std::string();
    const std::string page_uri = SUCCEEDED(target->get_PageUri(&page)) ? take_co_string(page) : std::string();
    context.link_of_other_site = leaves_origin(link_uri, page_uri);
  }
  ComPtr<ICoreWebView2ContextMenuItemCollection> items;
  // The event is not marked Handled, so the engine still shows its own menu, made of the items
  // left in this collection.
  if (SUCCEEDED(args->get_MenuItems(items.put())) && items) keep_items(items.get(), context);
  return S_OK;
}

}  // namespace virel::win32
