// The keys a WebView2 window answers as a browser window does, and the engine's context menu cut
// to what helps a one-page client, both on the core's policies (window_keys, context_menu).
//
// The controller's AcceleratorKeyPressed event gives each key before the page and the engine see
// it; the accelerator of an item of the window's menu bar runs that item, a key the core gives to
// the window (PageRecovery::key_pressed: reloads and the history, once per press) is carried out,
// both marked Handled; every other key stays the page's and the engine's. Find in the page (Ctrl+F)
// is left to the engine's own find bar. The engine's context menu keeps the items the core keeps,
// by their names.
//
//   auto keys = WindowKeys::attach(controller, webview, shell_window, menus, devtools);
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string_view>

#include "core/base/result.h"
#include "core/policy/context_menu.h"
#include "core/policy/window_keys.h"
#include "win32/menu_win32.h"
#include "win32/webview2_com.h"
#include "core/window/shell.h"

namespace virel::win32 {

// The key of a Win32 virtual-key code, as the core knows keys.
Key key_of_virtual_key(UINT virtual_key);

// The core's item for one of the engine's context menu items, by the item's unlocalised name
// ("copy", "saveImageAs", "openLinkInNewWindow", ...).
MenuItem menu_item_of_name(std::string_view name);

class WindowKeys {
 public:
  // `window` reloads and `menus` is the window's menu bar (both outlive this object: all belong to
  // the same window).
  static Result<std::unique_ptr<WindowKeys>> attach(ComPtr<ICoreWebView2Controller> controller,
                                                    ComPtr<ICoreWebView2> webview, ShellWindow& window,
                                                    WindowMenus& menus, bool devtools);
  ~WindowKeys();
  WindowKeys(const WindowKeys&) = delete;
  WindowKeys& operator=(const WindowKeys&) = delete;

 private:
  WindowKeys(ComPtr<ICoreWebView2Controller> controller, ComPtr<ICoreWebView2> webview, ShellWindow& window,
             WindowMenus& menus, bool devtools);
  Result<void> listen();
  HRESULT key_pressed(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
  HRESULT context_menu(ICoreWebView2ContextMenuRequestedEventArgs* args);
  // Whether the window carried it out; a key it cannot carry out stays the engine's.
  bool perform(KeyAction action);

  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  ShellWindow& window_;
  WindowMenus& menus_;
  bool devtools_;
  std::shared_ptr<WindowKeys*> self_;  // cleared when this object goes
};

}  // namespace virel::win32
