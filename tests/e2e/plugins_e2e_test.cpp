// The built-in plugins through the real bridge in the real engine: a local page of the window
// "main" calls every plugin's commands (tables of calls and results), exchanges events with the
// web view of "peer", reads a menu back from the window's menu bar, waits on a popup, and hears a
// resize of its window; bad arguments each get their error. A web view that reloads many times with
// resources and listeners leaves the host's memory flat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/client_test.h"

namespace virel::e2e {
namespace {

using Json = nlohmann::json;

// The 2 x 2 PNG of the page: red, green, blue, and transparent white.
const unsigned char kPixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00,
    0x13, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x08, 0x30,
    0x00, 0x00, 0x48, 0xc9, 0x08, 0xf8, 0x71, 0xc5, 0x31, 0xe0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
    0xae, 0x42, 0x60, 0x82};

Json ok(const Json& value) { return Json{{"ok", value}}; }
Json error(const std::string& text) { return Json{{"error", text}}; }

Json monitor_json() {
  // The virtual display: one screen of 1920 x 1080 at scale 1 (tests/e2e/support/virtual_display).
  const Json area = {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}}};
  Json monitor = area;
  monitor["name"] = nullptr;  // compared without the name, which the X server makes up
  monitor["workArea"] = area;
  monitor["scaleFactor"] = 1;
  monitor.erase("name");
  return monitor;
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class PluginsTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    std::ofstream(home() / "pixel.png", std::ios::binary).write(reinterpret_cast<const char*>(kPixelPng), sizeof kPixelPng);
  }
};

TEST_F(PluginsTest, EveryPluginAnswersALocalPageOfMain) {
  auto client = launch(VIREL_E2E_PLUGINS_CLIENT);
  const auto report = server().wait_for_report("main", 60s);
  ASSERT_TRUE(report) << client->standard_error();
  Json results = Json::parse(*report);
  const std::string home_path = home().string();
  const Json size_1280 = {{"width", 1280}, {"height", 820}, {"scaleFactor", 1}};
  Json current = results["window primary_monitor"]["ok"];
  current.erase("name");

  const std::vector<std::pair<std::string, Json>> expected = {
      {"app version", ok("1.0.0")},
      {"app name", ok("Virel")},
      {"app identifier", ok("cn.tarvelin.virel")},
      {"app shell_version", ok(VIREL_E2E_SHELL_VERSION)},
      {"app bundle_type", ok(nullptr)},  // run from the build tree
      {"app supports_multiple_windows", ok(true)},
      {"app register_listener", ok(1)},
      {"app remove_listener", ok(nullptr)},
      {"window title", ok("Virel 智慧课堂")},
      {"window title of peer", ok("Peer")},
      {"window inner_size", ok(size_1280)},
      {"window outer_size", ok(size_1280)},  // no window manager draws a frame on the virtual display
      {"window inner_size of peer", ok({{"width", 400}, {"height", 300}, {"scaleFactor", 1}})},
      {"window scale_factor", ok(1)},
      {"window get_all_windows", ok({"main", "peer", "churn"})},
      {"window is_fullscreen", ok(false)},
      {"window is_minimized", ok(false)},
      {"window is_maximized", ok(false)},
      {"window is_decorated", ok(true)},
      {"window is_resizable", ok(true)},
      {"window is_maximizable", ok(true)},
      {"window is_minimizable", ok(true)},
      {"window is_closable", ok(true)},
      {"window is_visible", ok(true)},
      {"window is_enabled", ok(true)},
      {"window is_always_on_top", ok(false)},
      {"window theme", ok("light")},
      {"window monitor_from_point outside", ok(nullptr)},
      {"window activity_name", error("plugin:window|activity_name: this platform has no activities")},
      {"window scene_identifier", error("plugin:window|scene_identifier: this platform has no scenes")},
      {"window cursor_position keys", ok({"x", "y"})},
      {"window available_monitors count", ok(1)},
      {"window current_monitor is primary", ok(true)},
      {"window inner_position keys", ok({"x", "y", "scaleFactor"})},
      {"window outer_position keys", ok({"x", "y", "scaleFactor"})},
      {"webview get_all_webviews", ok({{{"label", "main"}, {"windowLabel", "main"}},
                                       {{"label", "peer"}, {"windowLabel", "peer"}},
                                       {{"label", "churn"}, {"windowLabel", "churn"}}})},
      {"webview webview_position", ok({{"x", 0}, {"y", 0}, {"scaleFactor", 1}})},
      {"webview webview_size", ok(size_1280)},
      // A debug build, whose record leaves the developer tools unset: they open, and close again.
      {"webview internal_toggle_devtools", ok(nullptr)},
      {"webview internal_toggle_devtools again", ok(nullptr)},
      {"path appData", ok(home_path + "/data/cn.tarvelin.virel")},
      {"path appLog", ok(home_path + "/data/cn.tarvelin.virel/logs")},
      {"path runtime", ok(home_path + "/runtime")},
      {"path config with path", ok(home_path + "/config/b.txt")},
      {"path join", ok("a/c/d.txt")},
      {"path normalize", ok("/a/c/")},
      {"path normalize relative", ok("..")},
      {"path resolve", ok("/abs/y")},
      {"path dirname", ok("/a/b")},
      {"path basename", ok("c.txt")},
      {"path basename ext", ok("c")},
      {"path extname", ok(".gz")},
      {"path extname hidden", ok("")},
      {"path is_absolute", ok(true)},
      {"path is_absolute relative", ok(false)},
      {"image new", ok("number")},
      {"image new size", ok({{"width", 2}, {"height", 1}})},
      {"image new rgba", ok({255, 0, 0, 255, 0, 255, 0, 128})},
      {"image from_bytes size", ok({{"width", 2}, {"height", 2}})},
      {"image from_bytes rgba", ok({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0})},
      {"image from_path size", ok({{"width", 2}, {"height", 2}})},
      {"resources close", ok(nullptr)},
      {"image size after close", error("argument rid names no image of this page")},
      {"resources close twice", error("argument rid names no resource of this page")},
      {"menu new", ok({"menu", "open", "check", "separator", "icon", "submenu"})},
      {"menu append", ok(nullptr)},
      {"menu append to submenu", ok(nullptr)},
      {"menu prepend", ok(nullptr)},
      {"menu insert", ok(nullptr)},
      {"menu items", ok({"pic", results["menu items"]["ok"][1], "open", results["menu items"]["ok"][3], "wrap"})},
      {"menu remove", ok(nullptr)},
      {"menu remove_at", ok(results["menu items"]["ok"][1])},
      {"menu items after", ok({"pic", "open", "wrap"})},
      {"menu get", ok(true)},
      {"menu get missing", ok(nullptr)},
      {"menu text", ok("_Open")},
      {"menu set_text", ok(nullptr)},
      {"menu text after", ok("_Open…")},
      {"menu is_enabled", ok(true)},
      {"menu set_enabled", ok(nullptr)},
      {"menu is_enabled after", ok(false)},
      {"menu is_checked", ok(true)},
      {"menu set_checked", ok(nullptr)},
      {"menu is_checked after", ok(false)},
      {"menu set_accelerator", ok(nullptr)},
      {"menu set_icon", ok(nullptr)},
      {"menu set_as_windows_menu_for_nsapp", ok(nullptr)},
      {"menu set_as_help_menu_for_nsapp", ok(nullptr)},
      {"menu set_as_window_menu", ok(nullptr)},
      {"menu bar above the web view", ok(true)},
      {"menu create_default", ok({"virel:file", "virel:edit"})},
      {"menu set_as_app_menu", ok(nullptr)},
      {"event listen", ok("number")},
      {"event round trip", ok({{"event", "reply"}, {"payload", {{"got", {{"n", results["event round trip"]["ok"]["payload"]["got"]["n"]}}}}}, {"source", "peer"}})},
      {"event emit", ok(nullptr)},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(results[name], value) << name;
  EXPECT_EQ(current, monitor_json());
  EXPECT_NE(results["menu items"]["ok"][1], results["menu items"]["ok"][3]);  // two separators
  EXPECT_EQ(results["window monitor_from_point"], results["window primary_monitor"]);
  EXPECT_EQ(results.size(), expected.size() + 2) << "every reported call is checked";

  const auto bad = server().wait_for_report("bad-arguments", 5s);
  ASSERT_TRUE(bad);
  const std::vector<std::pair<std::string, Json>> bad_expected = {
      {"missing field", error("argument path is missing")},
      {"wrong type", error("argument path must be a string")},
      {"arguments not an object", error("the arguments must be an object")},
      {"unknown id", error("argument rid names no image of this page")},
      {"id not whole", error("argument rid must be a whole number from 1 to 9007199254740991")},
      {"id negative", error("argument rid must be a whole number from 1 to 9007199254740991")},
      {"unknown label", error("argument label names no window of this application")},
      {"size overflows", error("argument width must be a whole number from 1 to 16384")},
      {"byte count", error("the RGBA bytes number 3, and width x height x 4 is 16")},
      {"no image bytes", error("the image's bytes are missing: send them beside the arguments")},
      {"missing file", error("cannot open the image file " + home_path + "/no-such.png")},
      {"unknown directory", error("argument directory names no folder this client knows: attic")},
      {"NUL in path", error("argument path must not hold a NUL")},
      {"bad event name", error("argument event must be 1 to 256 letters, digits or the characters - / : _")},
      {"unknown listener", error("argument id names no listener of this page")},
      {"bad target", error("argument target.label names no window of this application")},
      {"bad accelerator", error("argument accelerator: the accelerator Ctrl+Nope names an unknown key: Nope")},
      {"bad menu kind", error("argument kind must be menu, submenu, item, check, icon or separator")},
      {"item is no menu", error("argument rid names an item, not a menu")},
      {"menu in itself", error("argument items[0] would hold the menu inside itself")},
      {"item in two menus", error("argument items[0] is in a menu already: remove it first")},
      // file_menu sits one level below its menu: 1 + 1 + 16 levels below the chain's top is too deep.
      {"nested too deep", error("argument items[0] would nest menus deeper than 16 levels")},
      {"image is no menu", error("argument rid names no menu or menu item of this page")},
      {"not a check item", error("argument rid names no check item")},
      {"position past the end", error("argument position must be a whole number from 0 to 1")},
      {"point overflows", error("argument x must be a whole number from -2147483648 to 2147483648")},
      {"after all of it", ok("1.0.0")},
  };
  const Json bad_results = Json::parse(*bad);
  for (const auto& [name, value] : bad_expected) EXPECT_EQ(bad_results[name], value) << name;
  EXPECT_THAT(bad_results["bad image bytes"]["error"].get<std::string>(),
              ::testing::StartsWith("the image could not be decoded"));

  // The popup waits for its end without holding up other commands; Escape closes it unchosen.
  const auto open = server().wait_for_report("popup-open", 10s);
  ASSERT_TRUE(open);
  EXPECT_EQ(Json::parse(*open), ok("1.0.0"));
  EXPECT_FALSE(server().wait_for_report("popup-closed", 500ms));
  ASSERT_EQ(std::system(("DISPLAY=" + display_name() + " xdotool key Escape").c_str()), 0);
  const auto closed = server().wait_for_report("popup-closed", 10s);
  ASSERT_TRUE(closed);
  EXPECT_EQ(Json::parse(*closed), ok(nullptr));

  // A resize of the window reaches its page as the shell's event, in physical pixels; the minimum
  // size stays: the window never gets smaller than 1080 x 680.
  ASSERT_TRUE(server().wait_for_report("resize-ready", 10s));
  const auto windows = x11().wait_for_windows(client->pid(), 3, 10s);
  unsigned long main_window = 0;
  for (unsigned long window : windows) {
    if (x11().title_bytes(window) == "Virel 智慧课堂") main_window = window;
  }
  ASSERT_NE(main_window, 0u);
  x11().resize(main_window, 1100, 700);
  const auto resized = server().wait_for_report("resized", 20s);
  ASSERT_TRUE(resized);
  const Json events = Json::parse(*resized);
  ASSERT_FALSE(events["events"].empty()) << *resized;
  EXPECT_EQ(events["events"].back(), Json({{"width", 1100}, {"height", 700}, {"scaleFactor", 1}})) << *resized;
  EXPECT_EQ(events["inner"], Json({{"width", 1100}, {"height", 700}, {"scaleFactor", 1}}));
  EXPECT_EQ(x11().min_size(main_window), (std::pair<int, int>{1080, 680}));
}

// A web view that makes images, listeners and menus and then reloads, 200 times: each reload
// frees what its page made, so the host's resident memory stays flat. Each round holds 2 MiB of
// pixels, so a leak would grow the process by hundreds of megabytes.
TEST_F(PluginsTest, APageThatComesAndGoesLeavesNothingBehind) {
  server().serve("/churn", "application/json", R"({"rounds": 200, "report": [40, 200]})");
  auto client = launch(VIREL_E2E_PLUGINS_CLIENT);
  ASSERT_TRUE(server().wait_for_report("churn-40", 120s)) << client->standard_error();
  const long early = resident_kib(client->pid());
  ASSERT_TRUE(server().wait_for_report("churn-200", 300s)) << client->standard_error();
  const long late = resident_kib(client->pid());
  ASSERT_GT(early, 0);
  RecordProperty("resident_kib_round_40", std::to_string(early));
  RecordProperty("resident_kib_round_200", std::to_string(late));
  EXPECT_LT(late - early, 64 * 1024) << "resident memory grew from " << early << " KiB to " << late << " KiB";
}

}  // namespace
}  // namespace virel::e2e
