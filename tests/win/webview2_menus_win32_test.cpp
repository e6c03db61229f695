// Native menus in the real virel.exe under wine, against the stand-in runtime: the page's menu
// commands make the window's menu bar (read back by the stand-in with GetMenu), the web view follows
// the smaller client area, clicks reach the menu plugin, the default menu's Close Window closes the
// window, and a popup is answered from this process as a user answers it, with the keyboard.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standin_client.h"
#include "win_test_support.h"

namespace virel::win32 {
namespace {

using namespace test::standin;

// A menu command of a local page in main, as the bridge posts it.
std::string menu_command(const std::string& command, const std::string& body) {
  return request("POST", "http://virel-ipc.localhost/plugin%3Amenu%7C" + command, body,
                 {"Origin: http://virel.localhost", "Virel-Invoke-Key: {key}"});
}

// The body the page got for request `number` (as text), or "none".
std::string answer(const ClientRun& run, int number) {
  for (const std::string& line : lines_after(run.log, "response " + std::to_string(number) + " ")) {
    if (line.rfind("body ", 0) == 0) {
      const std::string hex = line.substr(5);
      std::string text;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      return text;
    }
  }
  return "none";
}

// A bar of one submenu, File: Open (Ctrl+O, rid 1), Wrap (a check item, 2), Print (disabled, 3);
// File is rid 4, the menu 5.
std::vector<std::string> file_menu_bar() {
  return {
      menu_command("new", R"({"kind":"item","options":{"id":"open","text":"_Open","accelerator":"CmdOrCtrl+O"}})"),
      menu_command("new", R"({"kind":"check","options":{"id":"wrap","text":"_Wrap"}})"),
      menu_command("new", R"({"kind":"item","options":{"id":"print","text":"Print","enabled":false}})"),
      menu_command("new", R"({"kind":"submenu","options":{"text":"_File","items":[1,2,3]}})"),
      menu_command("new", R"({"kind":"menu","options":{"items":[4]}})"),
      menu_command("set_as_window_menu", R"({"rid":5})"),
  };
}

std::vector<int> client_height_of(const std::string& bounds) {
  std::istringstream in(bounds);
  int left, top, right, bottom, width, height;
  std::string word;
  in >> left >> top >> right >> bottom >> word >> width >> height;
  return {right, bottom, width, height};
}

TEST(WebView2Menus, APagesMenuBecomesTheMenuBarAndItsClicksReachThePlugin) {
  const RegisteredRuntime registered;
  std::vector<std::string> events = file_menu_bar();
  events.insert(events.end(), {
      "menu",
      "menu-click\t0\t1",  // Wrap
      menu_command("is_checked", R"({"rid":2})"),
      menu_command("create_default", "{}"),
      menu_command("set_as_window_menu", R"({"rid":6})"),
      "menu",
      "menu-click\t0\t0",  // File > Close Window: the window closes, no close event needed
  });
  const ClientRun run = run_with_standin(events);
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(answer(run, 6), "null") << run.standard_error;
  EXPECT_EQ(answer(run, 7), "true") << "the click on Wrap reached its item";

  const std::vector<std::string> bars = lines_after(run.log, "menu ");
  const std::vector<std::string> expected = {
      "0 &File", "0.0 &Open\tCtrl+O", "0.1 &Wrap", "0.2 Print disabled",
      // the default menu, after the first
      "0 &File", "0.0 &Close Window\tCtrl+W", "1 &Edit", "1.0 &Undo\tCtrl+Z", "1.1 &Redo\tCtrl+Shift+Z",
      "1.2  separator", "1.3 &Cut\tCtrl+X", "1.4 &Copy\tCtrl+C", "1.5 &Paste\tCtrl+V", "1.6 Select &All\tCtrl+A"};
  EXPECT_EQ(bars, expected);

  // The bar takes its height from the client area, and the web view has the rest.
  const std::vector<std::string> bounds = lines_after(run.log, "bounds ");
  ASSERT_GE(bounds.size(), 2u);
  EXPECT_EQ(bounds.front(), "0 0 1280 820 client 1280 820");
  const std::vector<int> last = client_height_of(bounds.back());
  EXPECT_EQ(last[0], last[2]);
  EXPECT_EQ(last[1], last[3]);
  EXPECT_EQ(last[0], 1280);
  EXPECT_LT(last[1], 820);
  EXPECT_GT(last[1], 760);
  remove_data_folder();
}

// The page changes items of the bar it shows: each change shows at once, where the item stands.
TEST(WebView2Menus, ChangesOfItemsShowInTheBar) {
  const RegisteredRuntime registered;
  std::vector<std::string> events = file_menu_bar();
  events.insert(events.end(), {
      "menu",
      menu_command("set_text", R"({"rid":1,"text":"_Open…"})"),
      menu_command("set_accelerator", R"({"rid":1,"accelerator":"Ctrl+Shift+O"})"),
      menu_command("set_checked", R"({"rid":2,"checked":true})"),
      menu_command("set_enabled", R"({"rid":3,"enabled":true})"),
      menu_command("set_text", R"({"rid":4,"text":"F_ile"})"),
      "menu",
      "close",
  });
  const ClientRun run = run_with_standin(events);
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  for (int request = 7; request <= 11; ++request) EXPECT_EQ(answer(run, request), "null") << request;
  EXPECT_EQ(lines_after(run.log, "menu "),
            (std::vector<std::string>{"0 &File", "0.0 &Open\tCtrl+O", "0.1 &Wrap", "0.2 Print disabled", "0 F&ile",
                                      "0.0 &Open…\tCtrl+Shift+O", "0.1 &Wrap checked", "0.2 Print"}));
  remove_data_folder();
}

// The bar's accelerators run their items from the engine's key events; the editing items' keys stay
// the engine's, which carries them out itself.
TEST(WebView2Menus, TheBarsAcceleratorsRunTheirItemsAndEditingKeysStayTheEngines) {
  const RegisteredRuntime registered;
  const ClientRun run = run_with_standin({
      menu_command("new", R"({"kind":"check","options":{"id":"wrap","text":"_Wrap","accelerator":"CmdOrCtrl+Shift+W"}})"),
      menu_command("new", R"({"kind":"submenu","options":{"text":"_View","items":[1]}})"),
      menu_command("new", R"({"kind":"menu","options":{"items":[2]}})"),
      menu_command("set_as_window_menu", R"({"rid":3})"),
      "settle",
      "key\t87\tctrl\tshift",  // Ctrl+Shift+W: Wrap
      "key\t79\tctrl",          // Ctrl+O: no item has it
      menu_command("is_checked", R"({"rid":1})"),
      menu_command("create_default", "{}"),
      menu_command("set_as_window_menu", R"({"rid":4})"),
      "settle",
      "key\t67\tctrl",  // Ctrl+C: the engine copies
      "key\t87\tctrl",  // Ctrl+W: Close Window
  });
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(lines_after(run.log, "key "),
            (std::vector<std::string>{"87 handled 1", "79 handled 0", "67 handled 0", "87 handled 1"}));
  EXPECT_EQ(answer(run, 5), "true") << "Ctrl+Shift+W reached the Wrap item";
  remove_data_folder();
}

// Two popups asked for at once: the first answered by choosing its second item, the second by
// Escape; the page gets the chosen item's id, then null. The popup opens at the asked position of
// the client area.
TEST(WebView2Menus, APopupAnswersTheChosenItemOrNothing) {
  const RegisteredRuntime registered;
  std::vector<POINT> opened_at;
  std::vector<POINT> expected_at;
  std::atomic<bool> stop{false};
  std::thread user([&] {
    for (const std::vector<WPARAM>& keys : {std::vector<WPARAM>{VK_DOWN, VK_DOWN, VK_RETURN}, std::vector<WPARAM>{VK_ESCAPE}}) {
      HWND popup = nullptr;
      while (popup == nullptr && !stop) {
        Sleep(20);
        popup = test::visible_popup_menu();
      }
      if (popup == nullptr) return;
      RECT rect{};
      GetWindowRect(popup, &rect);
      opened_at.push_back(POINT{rect.left, rect.top});
      POINT at{25, 35};
      ClientToScreen(FindWindowW(L"VirelWindow", nullptr), &at);
      expected_at.push_back(at);
      for (WPARAM key : keys) PostMessageW(popup, WM_KEYDOWN, key, 0);
      while (IsWindow(popup) && IsWindowVisible(popup) && !stop) Sleep(20);
    }
    Sleep(200);  // the last answer reaches the stand-in's log
    PostMessageW(FindWindowW(L"VirelWindow", nullptr), WM_CLOSE, 0, 0);
  });
  const ClientRun run = run_with_standin({
      menu_command("new", R"({"kind":"item","options":{"id":"first","text":"_First"}})"),
      menu_command("new", R"({"kind":"item","options":{"id":"second","text":"_Second"}})"),
      menu_command("new", R"({"kind":"menu","options":{"items":[1,2]}})"),
      menu_command("popup", R"({"rid":3,"at":{"x":25,"y":35}})"),
      menu_command("popup", R"({"rid":3,"at":{"x":25,"y":35}})"),
  });
  stop = true;
  user.join();
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(answer(run, 4), "\"second\"");
  EXPECT_EQ(answer(run, 5), "null");
  ASSERT_EQ(opened_at.size(), 2u);
  for (std::size_t i = 0; i < opened_at.size(); ++i) {
    EXPECT_EQ(opened_at[i].x, expected_at[i].x);
    EXPECT_EQ(opened_at[i].y, expected_at[i].y);
  }
  remove_data_folder();
}

}  // namespace
}  // namespace virel::win32
