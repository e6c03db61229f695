// The built-in plugins through the real bridge in the real engine: a local page of the window
// "main" calls every plugin's commands (tables of calls and results), exchanges events with the
// web view of "peer", reads a menu back from the window's menu bar, waits on a popup, and hears a
// resize of its window; bad arguments each get their error. A web view that reloads many times with
// resources and listeners leaves the host's memory flat.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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

// The process's own CPU time, user and system, in milliseconds.
long cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));  // after the command's name
  std::string field;
  long user = 0;
  long system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

// The peak resident memory of the process and all that it started (the engine's processes), each
// at its own peak so far: no less than the tree's peak.
long tree_peak_kib(pid_t pid) {
  long peak = 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
  }
  std::error_code missing;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", missing)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child = 0; children >> child;) peak += tree_peak_kib(child);
  }
  return peak;
}

// What the X server shows of popups: the mapped override-redirect windows on the screen (a menu is
// one), with their place on the root window; and whether a client holds the pointer grabbed.
class PopupProbe {
 public:
  explicit PopupProbe(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~PopupProbe() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  PopupProbe(const PopupProbe&) = delete;
  PopupProbe& operator=(const PopupProbe&) = delete;

  struct Box {
    int x, y, width, height;
  };
  std::vector<Box> shown() {
    std::vector<Box> boxes;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return boxes;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      // GTK keeps a small helper window mapped outside the screen; what lies there shows nothing.
      if (XGetWindowAttributes(display_, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
          attributes.override_redirect && attributes.x + attributes.width > 0 && attributes.y + attributes.height > 0 &&
          attributes.x < WidthOfScreen(attributes.screen) && attributes.y < HeightOfScreen(attributes.screen)) {
        boxes.push_back({attributes.x, attributes.y, attributes.width, attributes.height});
      }
    }
    if (children != nullptr) XFree(children);
    return boxes;
  }
  bool pointer_grabbed_by_another() {
    const int grabbed = XGrabPointer(display_, DefaultRootWindow(display_), False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
    if (grabbed == GrabSuccess) XUngrabPointer(display_, CurrentTime);
    XSync(display_, False);
    return grabbed == AlreadyGrabbed;
  }

 private:
  Display* display_;
};

class PluginsTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    std::ofstream(home() / "pixel.png", std::ios::binary).write(reinterpret_cast<const char*>(kPixelPng), sizeof kPixelPng);
  }

  // The UI process as the bounds' tests measure it.
  struct Sample {
    long resident_kib = 0;   // VmRSS
    long cpu_ms = 0;         // user and system
    long tree_peak_kib = 0;  // with the engine's processes (tree_peak_kib)
  };
  static Sample sample(pid_t pid) { return {resident_kib(pid), cpu_ms(pid), tree_peak_kib(pid)}; }

  // Starts the client on the page's flow `flow` (the page reads `asked` at /flow), samples it
  // while the flow waits at its gate, lets it go on, and samples it again once it reports `done`;
  // the report stays null when it did not come.
  struct FlowRun {
    std::unique_ptr<ChildProcess> client;
    Json report;
    Sample before;
    Sample after;
  };
  FlowRun run_flow(const std::string& flow, const std::string& done, Json asked = Json::object()) {
    asked["flow"] = flow;
    server().serve("/flow", "application/json", asked.dump());
    FlowRun run{launch(VIREL_E2E_PLUGINS_CLIENT), nullptr, {}, {}};
    if (!server().wait_for_report(flow + "-ready", 120s)) {
      ADD_FAILURE() << flow << " never reached its gate: " << run.client->standard_error();
      return run;
    }
    run.before = sample(run.client->pid());
    server().serve("/go-" + flow, "text/plain", "go");
    const auto report = server().wait_for_report(done, 120s);
    if (!report) {
      ADD_FAILURE() << flow << " never reported " << done << ": " << run.client->standard_error();
      return run;
    }
    run.after = sample(run.client->pid());
    run.report = Json::parse(*report);
    return run;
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

// A page holds images and icons within its budget of 256 MiB, and the host's memory with them:
// the documented largest image (4096 x 4096, 64 MiB beside its arguments) is accepted; a 70 KB
// PNG that declares 4096 x 4096 pixels, sent 25 times, is held three times (with the one small
// version that 24 icon items of a menu bar share), and refused after; the UI process grows by no
// more than the budget and a margin. Before, each such call added 64 MiB and each icon item
// copied 64 MiB more: 24 calls took the process from 226 MB to 1.73 GB.
TEST_F(PluginsTest, ImagesAndIconsOfAPageStayWithinItsBudget) {
  const FlowRun run = run_flow("budget", "budget-done");
  const Json& results = run.report;
  ASSERT_FALSE(results.is_null());
  const long before = run.before.resident_kib;
  const long after = run.after.resident_kib;
  EXPECT_EQ(results["largest new"], ok({{"width", 4096}, {"height", 4096}}));
  EXPECT_LT(results["png bytes"]["ok"].get<int>(), 1 << 20);
  EXPECT_EQ(results["bar"], ok(nullptr));
  EXPECT_EQ(results["icons"], ok(24));
  EXPECT_EQ(results["images"], ok(3));
  EXPECT_EQ(results["refusals"], ok({"the images of this page would hold more than 256 MiB of pixels: close those it "
                                     "no longer needs (plugin:resources|close)"}));
  RecordProperty("resident_kib_before", std::to_string(before));
  RecordProperty("resident_kib_after", std::to_string(after));
  EXPECT_LT(after - before, (256 + 128) * 1024) << "the UI process grew from " << before << " KiB to " << after << " KiB";
}

// image|from_path on a FIFO, on another program's pipe (/proc/<pid>/fd/<n>, here the test's own)
// and on a link is refused at once, and the next command answers; nothing of the pipe is read.
// Before, a FIFO held the main thread for good (no command answered, SIGTERM was not heard) and a
// pipe's data went to the client.
TEST_F(PluginsTest, AnImageIsReadOnlyFromARegularFileAndNothingWaits) {
  const std::string fifo = (home() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\n";
  ASSERT_EQ(write(pipe_ends[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  std::filesystem::create_symlink(home() / "pixel.png", home() / "link.png");
  const Json asked = {{"paths",
                       {{"fifo", fifo},
                        {"pipe", "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(pipe_ends[0])},
                        {"link", (home() / "link.png").string()},
                        {"image", (home() / "pixel.png").string()}}}};
  const FlowRun run = run_flow("files", "files-done", asked);
  const Json& results = run.report;
  ASSERT_FALSE(results.is_null());
  EXPECT_EQ(results["fifo"], error("cannot read the image file: " + fifo + " is not a regular file"));
  EXPECT_EQ(results["pipe"], error("cannot read the image file: " + asked["paths"]["pipe"].get<std::string>() +
                                   " is a symbolic link, not the file itself"));
  EXPECT_EQ(results["link"], error("cannot read the image file: " + (home() / "link.png").string() +
                                   " is a symbolic link, not the file itself"));
  EXPECT_TRUE(results["image"]["ok"].is_number()) << results["image"];
  EXPECT_EQ(results["after them"], ok("1.0.0"));
  std::string left(lines.size() + 1, '\0');
  EXPECT_EQ(read(pipe_ends[0], left.data(), left.size()), static_cast<ssize_t>(lines.size()));
  EXPECT_EQ(left.substr(0, lines.size()), lines) << "the pipe's data stays its reader's";
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// One emit of 900 KiB to 1024 listeners of the page: every listener hears all of it, and the UI
// process spends a small part of what it spent when each listener got a script and a copy of its
// own (13.5 s of CPU, the tree at 1.58 GB). Measured in the UI process's CPU time and the peak
// memory of the client's processes, with wide margins.
TEST_F(PluginsTest, AnEmitToManyListenersCostsThePayloadOnce) {
  const FlowRun run = run_flow("emit", "emit-done");
  const Json& results = run.report;
  ASSERT_FALSE(results.is_null());
  const long cpu = run.after.cpu_ms - run.before.cpu_ms;
  const long peak_before = run.before.tree_peak_kib;
  const long peak = run.after.tree_peak_kib;
  EXPECT_EQ(results["emitted"], ok(nullptr));
  EXPECT_EQ(results["heard"], 1024);
  EXPECT_EQ(results["lengths"], Json::array({900 * 1024}));
  RecordProperty("ui_cpu_ms_for_the_emit", std::to_string(cpu));
  RecordProperty("tree_peak_resident_kib_before", std::to_string(peak_before));
  RecordProperty("tree_peak_resident_kib_after", std::to_string(peak));
  EXPECT_LT(cpu, 3000) << "the UI process spent " << cpu << " ms of CPU on one emit";
  EXPECT_LT(peak - peak_before, 256 * 1024) << "the client's processes peaked at " << peak_before << " KiB in all before, "
                                            << peak << " KiB with the emit";
}

// A menu bar of 4096 items: ten changes of one item's text cost a small part of building the bar
// (each built the whole bar before: 10 calls, 19 s), and the changed items answer a click and their
// new accelerators, not their old ones.
// Then 2000 popups asked for at once, at (2^31, 2^31): one opens, on the screen, four wait, the
// rest are refused at once and other commands go on; Escape closes each in turn, and no grab of
// the pointer is left. Before, all of them opened (3568 X windows) and nothing answered for 8 s.
TEST_F(PluginsTest, MenusCostOneItemPerChangeAndShowOnePopupAtATime) {
  const FlowRun run = run_flow("menus", "menus-changed");
  const Json& results = run.report;
  ASSERT_FALSE(results.is_null());
  const long cpu = run.after.cpu_ms - run.before.cpu_ms;
  EXPECT_EQ(results["append"], ok(nullptr));
  EXPECT_EQ(results["bar"], ok(nullptr));
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(results["set_text " + std::to_string(i)], ok(nullptr)) << i;
  EXPECT_EQ(results["text"], ok("_First, changed 10"));
  RecordProperty("ui_cpu_ms_for_ten_changes", std::to_string(cpu));
  EXPECT_LT(cpu, 2000) << "ten changes of one item cost " << cpu << " ms of CPU";

  EXPECT_EQ(results["set_accelerator"], ok(nullptr));
  EXPECT_EQ(results["set_enabled"], ok(nullptr));

  // F10 selects the bar's first item and Enter clicks it; the second item's old accelerator does
  // nothing and its new one clicks it; the disabled third's does nothing; the first item again
  // closes the series, so that a click that ought not to come would have come before it.
  ASSERT_TRUE(server().wait_for_report("click-ready", 10s));
  server().serve("/go-click", "text/plain", "go");
  ASSERT_EQ(std::system(("DISPLAY=" + display_name() +
                         " xdotool key F10 Return ctrl+shift+j ctrl+shift+k ctrl+shift+l F10 Return").c_str()),
            0);
  const auto clicked = server().wait_for_report("menus-clicked", 20s);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(Json::parse(*clicked)["clicks"], Json::array({"item-0", "item-1", "item-0"}));

  const auto open = server().wait_for_report("popups-open", 60s);
  ASSERT_TRUE(open) << run.client->standard_error();
  const Json storm = Json::parse(*open);
  EXPECT_EQ(storm["answered"], 1995);
  EXPECT_EQ(storm["refusals"], Json::array({"window main shows a popup menu and 4 more wait for it: close it first"}));
  EXPECT_EQ(storm["during"], ok("1.0.0"));
  PopupProbe probe(display_name());
  const std::vector<PopupProbe::Box> shown = probe.shown();
  ASSERT_EQ(shown.size(), 1u) << "one popup shows";
  EXPECT_GE(shown[0].x, 0);
  EXPECT_GE(shown[0].y, 0);
  EXPECT_LE(shown[0].x + shown[0].width, 1920);
  EXPECT_LE(shown[0].y + shown[0].height, 1080);
  EXPECT_TRUE(probe.pointer_grabbed_by_another()) << "an open popup holds the pointer";
  std::optional<std::string> done;
  for (int i = 0; i < 20 && !done; ++i) {
    ASSERT_EQ(std::system(("DISPLAY=" + display_name() + " xdotool key Escape").c_str()), 0);
    done = server().wait_for_report("popups-done", 1s);
  }
  ASSERT_TRUE(done) << "Escape closed the popups in turn";
  EXPECT_EQ(Json::parse(*done)["answers"], Json::array({ok(nullptr), ok(nullptr), ok(nullptr), ok(nullptr), ok(nullptr)}));
  EXPECT_TRUE(probe.shown().empty());
  EXPECT_FALSE(probe.pointer_grabbed_by_another()) << "the pointer is free again";
}

}  // namespace
}  // namespace virel::e2e
