// Native menus on the real Windows API: a model becomes the window's menu bar (read back with
// GetMenu), WM_COMMAND reaches the callback with the clicked item, and popups are answered from
// another thread as a user would answer them, with the keyboard.
#include "win32/menu_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "win32/dpi_win32.h"
#include "win32/text_win32.h"
#include "win32/window_win32.h"
#include "win_test_support.h"

namespace virel::win32 {
namespace {

MenuEntry item(std::uint64_t id, std::string text, MenuEntry::Kind kind = MenuEntry::Kind::item) {
  MenuEntry entry;
  entry.id = id;
  entry.kind = kind;
  entry.text = std::move(text);
  return entry;
}

// File (Open Ctrl+O, a separator, Wrap checked, Print disabled) and a top-level Help item.
MenuModel file_menu() {
  MenuEntry open = item(11, "_Open");
  open.accelerator = Accelerator{.control = true, .key = "O"};
  MenuEntry wrap = item(12, "_Wrap", MenuEntry::Kind::check);
  wrap.checked = true;
  MenuEntry print = item(13, "Print");
  print.enabled = false;
  MenuEntry file = item(10, "_File", MenuEntry::Kind::submenu);
  file.items = {open, item(0, "", MenuEntry::Kind::separator), wrap, print};
  return MenuModel{{file, item(14, "_Help")}};
}

std::string text_of(HMENU menu, int position) {
  wchar_t text[256] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 255, MF_BYPOSITION);
  return to_utf8(text);
}

MENUITEMINFOW info_of(HMENU menu, int position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
  GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
  return info;
}

LONG client_height(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return client.bottom;
}

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowRecord record;
    record.label = "main";
    record.title = "menus";
    record.width = 640;
    record.height = 480;
    auto created = Win32Window::create(record, nullptr, nullptr);
    ASSERT_TRUE(created) << created.error().message;
    window_ = std::move(created).value();
    window_->show();
    menus_ = std::make_unique<WindowMenus>(window_->handle());
    // As the web view's window does: its WM_COMMAND goes to the menus.
    window_->set_message_observer([this](UINT message, WPARAM wparam, LPARAM lparam) {
      if (message == WM_COMMAND) menus_->command(wparam, lparam);
    });
  }
  void TearDown() override {
    if (window_) window_->set_message_observer(nullptr);
  }

  HWND hwnd() const { return window_->handle(); }

  std::unique_ptr<Win32Window> window_;
  std::unique_ptr<WindowMenus> menus_;
};

TEST_F(Menus, AModelBecomesTheWindowsMenuBarAndTheClientAreaMakesRoomForIt) {
  const LONG height = client_height(hwnd());
  ASSERT_TRUE(menus_->set_bar(file_menu(), nullptr));
  const HMENU bar = GetMenu(hwnd());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(text_of(bar, 0), "&File");
  EXPECT_EQ(text_of(bar, 1), "&Help");
  const HMENU file = GetSubMenu(bar, 0);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(GetMenuItemCount(file), 4);
  EXPECT_EQ(text_of(file, 0), "&Open\tCtrl+O");
  EXPECT_NE(info_of(file, 1).fType & MFT_SEPARATOR, 0u);
  EXPECT_EQ(text_of(file, 2), "&Wrap");
  EXPECT_NE(info_of(file, 2).fState & MFS_CHECKED, 0u);
  EXPECT_EQ(info_of(file, 0).fState & (MFS_CHECKED | MFS_DISABLED), 0u);
  EXPECT_NE(info_of(file, 3).fState & MFS_DISABLED, 0u);
  EXPECT_LT(client_height(hwnd()), height);

  // A new model replaces the bar, and the one before is destroyed.
  ASSERT_TRUE(menus_->set_bar(MenuModel{{item(20, "_View", MenuEntry::Kind::submenu)}}, nullptr));
  EXPECT_FALSE(IsMenu(bar));
  ASSERT_EQ(GetMenuItemCount(GetMenu(hwnd())), 1);
  EXPECT_EQ(text_of(GetMenu(hwnd()), 0), "&View");
}

TEST_F(Menus, AClickReachesTheCallbackWithItsItemAndACheckMarkFlips) {
  std::vector<std::uint64_t> clicked;
  ASSERT_TRUE(menus_->set_bar(file_menu(), [&](std::optional<std::uint64_t> id) { clicked.push_back(id.value_or(0)); }));
  const HMENU file = GetSubMenu(GetMenu(hwnd()), 0);
  const auto click = [&](UINT id, LPARAM from = 0) { SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), from); };
  click(GetMenuItemID(file, 0));
  click(GetMenuItemID(file, 2));
  click(GetMenuItemID(GetMenu(hwnd()), 1));
  EXPECT_EQ(clicked, (std::vector<std::uint64_t>{11, 12, 14}));
  EXPECT_EQ(info_of(file, 2).fState & MFS_CHECKED, 0u);

  // Nothing a click could not choose: a disabled item, a control's notification, an unknown id.
  clicked.clear();
  click(GetMenuItemID(file, 3));
  click(GetMenuItemID(file, 0), reinterpret_cast<LPARAM>(hwnd()));
  click(999);
  EXPECT_TRUE(clicked.empty());

  // A click still on its way when the page changed the bar reaches the item clicked, or none.
  const UINT open = GetMenuItemID(file, 0);
  const UINT help = GetMenuItemID(GetMenu(hwnd()), 1);
  MenuModel changed = file_menu();
  changed.items[0].items.insert(changed.items[0].items.begin(), item(15, "_New"));
  changed.items.pop_back();  // Help goes
  ASSERT_TRUE(menus_->set_bar(changed, [&](std::optional<std::uint64_t> id) { clicked.push_back(id.value_or(0)); }));
  click(open);
  click(help);
  click(GetMenuItemID(GetSubMenu(GetMenu(hwnd()), 0), 0));
  EXPECT_EQ(clicked, (std::vector<std::uint64_t>{11, 15}));
}

// A change of one item changes that item where it stands (SetMenuItemInfoW), in the same bar: its
// text and accelerator, whether it is enabled or checked, its icon; clicks and keys follow it.
TEST_F(Menus, AChangedItemChangesInPlaceAndTheBarStays) {
  std::vector<std::uint64_t> clicked;
  MenuModel model = file_menu();
  MenuEntry logo = item(15, "_Logo", MenuEntry::Kind::icon);
  model.items[0].items.push_back(logo);
  ASSERT_TRUE(menus_->set_bar(model, [&](std::optional<std::uint64_t> id) { clicked.push_back(id.value_or(0)); }));
  const HMENU bar = GetMenu(hwnd());
  const HMENU file = GetSubMenu(bar, 0);
  const UINT open_id = GetMenuItemID(file, 0);

  MenuEntry open = model.items[0].items[0];
  open.text = "_Open…";
  open.accelerator = Accelerator{.control = true, .shift = true, .key = "O"};
  MenuEntry wrap = model.items[0].items[2];
  wrap.checked = false;
  MenuEntry print = model.items[0].items[3];
  print.enabled = true;
  MenuEntry file_entry = model.items[0];
  file_entry.text = "F_ile";
  MenuEntry help = model.items[1];
  help.text = "_About";
  Image green{std::vector<std::uint8_t>(4 * 4 * 4, 0), 4, 4};
  for (std::size_t i = 0; i < green.rgba.size(); i += 4) green.rgba[i + 1] = 0xff, green.rgba[i + 3] = 0xff;
  logo.icon = std::make_shared<const Image>(std::move(green));
  for (const MenuEntry& changed : {open, wrap, print, file_entry, help, logo}) {
    ASSERT_TRUE(menus_->update_item(changed)) << changed.id;
  }
  EXPECT_EQ(GetMenu(hwnd()), bar) << "the bar was built again";
  ASSERT_EQ(GetSubMenu(bar, 0), file);
  EXPECT_EQ(text_of(bar, 0), "F&ile");
  EXPECT_EQ(text_of(bar, 1), "&About");
  EXPECT_EQ(text_of(file, 0), "&Open…\tCtrl+Shift+O");
  EXPECT_EQ(info_of(file, 2).fState & MFS_CHECKED, 0u);
  EXPECT_EQ(info_of(file, 3).fState & MFS_DISABLED, 0u);
  EXPECT_EQ(GetMenuItemID(file, 0), open_id);
  MENUITEMINFOW picture{};
  picture.cbSize = sizeof picture;
  picture.fMask = MIIM_BITMAP;
  ASSERT_TRUE(GetMenuItemInfoW(file, 4, TRUE, &picture));
  EXPECT_NE(picture.hbmpItem, nullptr);

  SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(open_id, 0), 0);
  SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(file, 3), 0), 0);  // Print, enabled now
  EXPECT_FALSE(menus_->press(*accelerator_of_key('O', true, false, false, false))) << "the old accelerator";
  EXPECT_TRUE(menus_->press(*accelerator_of_key('O', true, true, false, false)));
  EXPECT_EQ(clicked, (std::vector<std::uint64_t>{11, 13, 11}));
  EXPECT_FALSE(menus_->update_item(item(99, "Nowhere"))) << "an item the bar does not hold";
}

// A key that is an enabled item's accelerator runs the item as a click does.
TEST_F(Menus, AnAcceleratorRunsItsItemAsAClickDoes) {
  std::vector<std::uint64_t> clicked;
  MenuModel model = file_menu();
  model.items[0].items[3].accelerator = Accelerator{.control = true, .key = "P"};  // Print, disabled
  ASSERT_TRUE(menus_->set_bar(model, [&](std::optional<std::uint64_t> id) { clicked.push_back(id.value_or(0)); }));
  EXPECT_TRUE(menus_->press(*accelerator_of_key('O', true, false, false, false)));
  EXPECT_FALSE(menus_->press(*accelerator_of_key('O', true, true, false, false)));
  EXPECT_FALSE(menus_->press(*accelerator_of_key('P', true, false, false, false)));
  EXPECT_EQ(clicked, std::vector<std::uint64_t>{11});

  const struct {
    UINT key;
    const char* name;  // null: no accelerator names it
  } keys[] = {{'Q', "Q"},          {'7', "7"},          {VK_F5, "F5"},     {VK_F24, "F24"}, {VK_PRIOR, "PageUp"},
              {VK_OEM_PLUS, "Plus"}, {VK_SUBTRACT, "Minus"}, {VK_RETURN, "Enter"}, {VK_LWIN, nullptr},
              {VK_NUMPAD1, nullptr}, {VK_CONTROL, nullptr}};
  for (const auto& k : keys) {
    const std::optional<Accelerator> made = accelerator_of_key(k.key, false, true, false, false);
    EXPECT_EQ(made ? made->key : "", k.name != nullptr ? k.name : "") << k.key;
    if (made) EXPECT_TRUE(made->shift && !made->control && !made->alt && !made->super);
  }
}

// An icon item shows its image at the small icon size, blended by its premultiplied alpha; an image
// that cannot be shown leaves the item its text.
TEST_F(Menus, AnIconItemShowsItsImageAtTheSmallIconSize) {
  MenuEntry logo = item(51, "_Logo", MenuEntry::Kind::icon);
  Image red{std::vector<std::uint8_t>(2 * 2 * 4, 0), 2, 2};
  for (std::size_t i = 0; i < red.rgba.size(); i += 4) red.rgba[i] = 0xff, red.rgba[i + 3] = 0x80;
  logo.icon = std::make_shared<const Image>(std::move(red));
  MenuEntry broken = item(52, "Broken", MenuEntry::Kind::icon);
  broken.icon = std::make_shared<const Image>(Image{std::vector<std::uint8_t>(3), 2, 2});
  MenuEntry view = item(50, "_View", MenuEntry::Kind::submenu);
  view.items = {logo, broken};
  ASSERT_TRUE(menus_->set_bar(MenuModel{{view}}, nullptr));
  const HMENU menu = GetSubMenu(GetMenu(hwnd()), 0);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_BITMAP;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &info));
  ASSERT_NE(info.hbmpItem, nullptr);
  BITMAP bitmap{};
  ASSERT_NE(GetObjectW(info.hbmpItem, sizeof bitmap, &bitmap), 0);
  const int side = MulDiv(16, static_cast<int>(dpi_of_window(hwnd())), 96);
  EXPECT_EQ(bitmap.bmWidth, side);
  EXPECT_EQ(bitmap.bmHeight, side);
  EXPECT_EQ(bitmap.bmBitsPixel, 32);
  ASSERT_NE(bitmap.bmBits, nullptr);
  const auto* pixel = static_cast<const std::uint8_t*>(bitmap.bmBits);
  EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::vector<int>{0, 0, 0x80, 0x80}));
  EXPECT_EQ(text_of(menu, 0), "&Logo");
  info.hbmpItem = nullptr;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 1, TRUE, &info));
  EXPECT_EQ(info.hbmpItem, nullptr);
  EXPECT_EQ(text_of(menu, 1), "Broken");
}

// Runs the window's messages until `done` holds, for at most `limit`.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
  return done();
}

// Three popups asked for at once open one after another; each is answered in turn with keys, as a
// user would: the second item, nothing (Escape), the first item.
TEST_F(Menus, PopupsOpenOneAtATimeAtTheirPositionAndAnswerTheChoiceOrNothing) {
  const MenuModel menu{{item(31, "_Alpha"), item(0, "", MenuEntry::Kind::separator), item(32, "_Beta")}};
  const std::vector<std::vector<WPARAM>> answers = {{VK_DOWN, VK_DOWN, VK_RETURN}, {VK_ESCAPE}, {VK_DOWN, VK_RETURN}};
  std::vector<std::optional<std::uint64_t>> chosen;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    ASSERT_TRUE(menus_->popup(menu, MenuPosition{30, 40}, [&](std::optional<std::uint64_t> id) { chosen.push_back(id); }));
  }
  EXPECT_TRUE(chosen.empty()) << "a popup opens on the loop's next turn";

  std::vector<POINT> opened_at;
  std::atomic<bool> answered{false};
  std::thread user([&] {
    for (const std::vector<WPARAM>& keys : answers) {
      HWND popup = nullptr;
      for (int tries = 0; tries < 2000 && popup == nullptr; ++tries, Sleep(5)) popup = test::visible_popup_menu();
      if (popup == nullptr) break;
      RECT rect{};
      GetWindowRect(popup, &rect);
      opened_at.push_back(POINT{rect.left, rect.top});
      for (WPARAM key : keys) PostMessageW(popup, WM_KEYDOWN, key, 0);
      for (int tries = 0; tries < 2000 && IsWindow(popup) && IsWindowVisible(popup); ++tries) Sleep(5);
    }
    answered = true;
  });
  const bool all = pump_until([&] { return chosen.size() == answers.size() && answered; });
  user.join();
  ASSERT_TRUE(all) << chosen.size() << " of " << answers.size() << " popups answered";
  EXPECT_EQ(chosen, (std::vector<std::optional<std::uint64_t>>{32, std::nullopt, 31}));
  POINT expected{30, 40};
  ClientToScreen(hwnd(), &expected);
  ASSERT_EQ(opened_at.size(), answers.size());
  for (const POINT& at : opened_at) {
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);
  }
}

// WM_CLOSE while a popup runs its modal loop, with the window's closing as WebView2Window does it
// (the open popup ends, then the window goes from its own loop): the popup answers nothing, once,
// and the window is gone.
TEST_F(Menus, ThePopupOpenGivesWayWhenItsWindowCloses) {
  std::vector<std::optional<std::uint64_t>> chosen;
  const HWND closing = hwnd();
  Win32Window* window = window_.get();
  window_->set_close_handler([window] {
    WindowMenus::close_open_popup();
    window->destroy_later();
  });
  ASSERT_TRUE(menus_->popup(MenuModel{{item(51, "_Open")}}, MenuPosition{30, 40}, [&](std::optional<std::uint64_t> id) {
    chosen.push_back(id);
  }));
  std::thread system([closing] {
    HWND popup = nullptr;
    for (int tries = 0; tries < 2000 && popup == nullptr; ++tries, Sleep(5)) popup = test::visible_popup_menu();
    if (popup != nullptr) PostMessageW(closing, WM_CLOSE, 0, 0);
  });
  const bool answered = pump_until([&] { return !chosen.empty() && !IsWindow(closing); });
  system.join();
  ASSERT_TRUE(answered) << "the popup or its window stayed";
  pump_until([] { return false; }, std::chrono::milliseconds(200));  // no second answer
  EXPECT_EQ(chosen, (std::vector<std::optional<std::uint64_t>>{std::nullopt}));
  EXPECT_EQ(test::visible_popup_menu(), nullptr);
}

// A popup whose window went before its turn answers nothing, once.
TEST_F(Menus, APopupOfAWindowThatWentAnswersNothing) {
  std::vector<std::optional<std::uint64_t>> chosen;
  ASSERT_TRUE(menus_->popup(MenuModel{{item(41, "Gone")}}, MenuPosition{}, [&](std::optional<std::uint64_t> id) {
    chosen.push_back(id);
  }));
  window_->set_message_observer(nullptr);
  menus_.reset();
  window_.reset();
  ASSERT_TRUE(pump_until([&] { return !chosen.empty(); }));
  pump_until([] { return false; }, std::chrono::milliseconds(200));  // no second answer
  EXPECT_EQ(chosen, (std::vector<std::optional<std::uint64_t>>{std::nullopt}));
  EXPECT_EQ(test::visible_popup_menu(), nullptr);
}

}  // namespace
}  // namespace virel::win32
