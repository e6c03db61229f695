// The built-in plugins on the test platform, called as the command protocol calls them: what they
// keep per web view goes with the web view, devtools follow the record, deliveries reach the
// pages' callbacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/access/command_name.h"
#include "core/bridge/bridge_script.h"
#include "plugins/builtin_plugins.h"
#include "plugins/image_budget.h"
#include "shell_fixture.h"

namespace virel {
namespace {

using testing::window_record;

Json rid_of(const std::string& answer) {
  const Result<Json> node = Json::parse(answer);
  if (!node) return Json();
  const Json* rid = node->find("rid");
  return rid != nullptr ? *rid : *node;
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A PNG that declares width x height RGBA pixels and holds almost none of them: a decoder that
// reads its header would allocate the pixels; decoding it fails further on.
std::vector<std::uint8_t> png_declaring(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d};
  std::vector<std::uint8_t> header = {0x49, 0x48, 0x44, 0x52};
  for (std::uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(side >> shift));
  }
  header.insert(header.end(), {0x08, 0x06, 0x00, 0x00, 0x00});
  std::uint32_t crc = 0xffffffffu;
  for (std::uint8_t byte : header) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  png.insert(png.end(), header.begin(), header.end());
  for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(crc >> shift));
  png.insert(png.end(), {0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xa0, 0x3d, 0x00, 0x00,
                         0x00, 0x64, 0x00, 0x01, 0x86, 0x64, 0x3c, 0x35, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
                         0xae, 0x42, 0x60, 0x82});
  return png;
}

// The 2 x 2 RGBA PNG of the end-to-end tests' page.
const std::vector<std::uint8_t> kPixelPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00,
    0x13, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x0c, 0x81, 0x34, 0x08, 0x30,
    0x00, 0x00, 0x48, 0xc9, 0x08, 0xf8, 0x71, 0xc5, 0x31, 0xe0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
    0xae, 0x42, 0x60, 0x82};

std::string answer_text(const Result<CommandValue>& result) {
  if (!result) return "error: " + result.error().message;
  if (const auto* json = std::get_if<Json>(&*result)) return json->serialize();
  return "bytes: " + std::to_string(std::get<std::vector<std::uint8_t>>(*result).size());
}

struct Caller {
  explicit Caller(testing::ShellFixture& fixture) : fixture(fixture) {}

  // Runs plugin:<plugin>|<command> from the page of window `label`; the result as JSON text, or
  // "error: ..." for a failure.
  std::string operator()(std::string_view label, std::string_view plugin, std::string_view command, const Json& args,
                         std::span<const std::uint8_t> bytes = {}) {
    std::shared_ptr<std::string> answer = later(label, plugin, command, args, bytes);
    return answer->empty() ? "no answer" : *answer;
  }
  // The same for a command that may answer later: the answer, empty until it came.
  std::shared_ptr<std::string> later(std::string_view label, std::string_view plugin, std::string_view command,
                                     const Json& args, std::span<const std::uint8_t> bytes = {}) {
    auto answer = std::make_shared<std::string>();
    ShellWindow* window = fixture.shell->find_shell_window(label);
    if (window == nullptr) return std::make_shared<std::string>("no window");
    const CallSite site{*fixture.shell, *window, window->label(), fixture.shell->plugin_platform()};
    run_command(PluginCall{std::string(plugin), std::string(command), {}}, args, bytes, fixture.shell->plugins(), site,
                [answer](Result<CommandValue> result) {
                  EXPECT_TRUE(answer->empty()) << "a second answer: " << answer_text(result);
                  *answer = answer_text(result);
                });
    return answer;
  }
  testing::ShellFixture& fixture;
};

// A shell with the built-in plugins, windows "main" and "side" open.
class BuiltinPluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture.shell->build());
    ASSERT_TRUE(fixture.shell->ready());
  }
  testing::ShellFixture fixture;
  Caller call{fixture};
};

// Every granted command of a running plugin is carried out: none answers "not available".
TEST(BuiltinPlugins, EveryGrantedCommandOfARunningPluginHasAHandler) {
  const OwnedAccessRules rules = std::move(testing::load_shipped_access_rules()).value();
  std::size_t handled = 0;
  for (const BuiltinPlugin& plugin : builtin_plugin_table()) {
    const PermissionManifest* manifest = find_manifest(rules.rules().manifests, plugin_manifest_key(plugin.name));
    ASSERT_NE(manifest, nullptr);
    for (std::string_view command : manifest->default_set->members) {
      const std::string name(command.substr(std::string_view("allow-").size()));
      const bool found = std::any_of(plugin.commands.begin(), plugin.commands.end(), [&](const auto& c) {
        return permission_identifier(PermissionEffect::allow, c.name) == command;
      });
      EXPECT_TRUE(found) << plugin.name << " " << name;
      handled += found ? 1 : 0;
    }
  }
  EXPECT_EQ(handled, 80u);  // the 92 granted commands less the 12 of the tray, which does not run
}

// A window that opens, makes resources and listeners, and closes, 200 times: what each page held
// goes with it, or the per-page limits (65536 resources, 4096 listeners) would refuse later rounds.
TEST_F(BuiltinPluginsTest, AClosedWebViewFreesItsResourcesAndListeners) {
  const std::vector<std::uint8_t> pixel = {1, 2, 3, 4};
  std::string last_rid;
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(fixture.shell->open_window(window_record("temp", "index.html")));
    for (int i = 0; i < 400; ++i) {
      last_rid = call("temp", "image", "new", Json::Object{{"width", 1}, {"height", 1}}, pixel);
      ASSERT_NE(last_rid.find_first_not_of("0123456789"), 0u) << last_rid;
    }
    for (int i = 0; i < 25; ++i) {
      const std::string id = call("temp", "event", "listen", Json::Object{{"event", "e"}, {"handler", 1}});
      ASSERT_FALSE(id.starts_with("error")) << id;
    }
    ASSERT_FALSE(call("temp", "app", "register_listener", Json::Object{{"event", "windows-changed"}, {"handler", 2}})
                     .starts_with("error"));
    ASSERT_FALSE(call("temp", "menu", "new", Json::Object{{"kind", "menu"}}).starts_with("error"));
    fixture.shell->find_shell_window("temp")->closed();
  }
  ASSERT_TRUE(fixture.shell->open_window(window_record("temp", "index.html")));
  EXPECT_EQ(call("temp", "image", "size", Json::Object{{"rid", Json::parse(last_rid).value()}}),
            "error: argument rid names no image of this page");
}

TEST_F(BuiltinPluginsTest, APageReachesOnlyItsOwnResources) {
  const std::string rid = call("main", "image", "new", Json::Object{{"width", 1}, {"height", 1}}, std::vector<std::uint8_t>{9, 9, 9, 9});
  const Json args = Json::Object{{"rid", Json::parse(rid).value()}};
  EXPECT_EQ(call("side", "image", "size", args), "error: argument rid names no image of this page");
  EXPECT_EQ(call("side", "resources", "close", args), "error: argument rid names no resource of this page");
  EXPECT_EQ(call("main", "image", "rgba", args), "bytes: 4");
  // A page that navigates away is gone as well.
  fixture.shell->find_shell_window("main")->page_gone();
  EXPECT_EQ(call("main", "image", "size", args), "error: argument rid names no image of this page");
}

// An image whose header declares 20000 x 20000 pixels is refused before 1.6 GB are allocated.
TEST_F(BuiltinPluginsTest, ImagesThatDeclareAHugeSizeAreRefusedBeforeDecoding) {
  const std::vector<std::uint8_t> huge = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x4e, 0x20, 0x00, 0x00, 0x4e, 0x20, 0x08, 0x06, 0x00, 0x00, 0x00, 0xe3, 0x70, 0x46, 0x39, 0x00, 0x00, 0x00,
      0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xa0, 0x3d, 0x00, 0x00, 0x00, 0x64, 0x00, 0x01, 0x86,
      0x64, 0x3c, 0x35, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  EXPECT_EQ(call("main", "image", "from_bytes", Json::Object{}, huge),
            "error: the image is larger than 16384 pixels on a side or 16777216 pixels in all");
  EXPECT_EQ(call("main", "image", "new", Json::Object{{"width", 16384}, {"height", 16384}}),
            "error: argument width x height is more than 64 MiB of pixels");
}

// Events reach the callbacks of the listening pages, the shell's own events only the window's page.
TEST_F(BuiltinPluginsTest, EventsReachTheListeningPages) {
  ASSERT_EQ(call("side", "event", "listen", Json::Object{{"event", "hello"}, {"handler", 7}}), "1");
  ASSERT_EQ(call("main", "event", "listen", Json::Object{{"event", "virel://window-resized"}, {"handler", 8}}), "2");
  fixture.platform.log.scripts.clear();
  EXPECT_EQ(call("main", "event", "emit_to",
                 Json::Object{{"event", "hello"}, {"target", Json::Object{{"kind", "window"}, {"label", "main"}}}}),
            "null");
  EXPECT_TRUE(fixture.platform.log.scripts.empty());  // "side" listens, but the event went to "main"
  EXPECT_EQ(call("main", "event", "emit", Json::Object{{"event", "hello"}, {"payload", Json::Array{1}}}), "null");
  ASSERT_EQ(fixture.platform.log.scripts.size(), 1u);
  EXPECT_EQ(fixture.platform.log.scripts[0],
            R"(window.__VIREL__ && (function (d, p) {try { d(7, {"event":"hello","id":1,"payload":p,"source":"main"}); } )"
            R"(catch (e) {}})(window.__VIREL__.deliver, [1]);)");
  fixture.platform.log.scripts.clear();
  fixture.shell->find_shell_window("main")->event(
      {WindowEvent::Kind::resized, Json::Object{{"width", 10}, {"height", 20}}});
  ASSERT_EQ(fixture.platform.log.scripts.size(), 1u);
  EXPECT_NE(fixture.platform.log.scripts[0].find(R"(d(8, {"event":"virel://window-resized","id":2,)"),
            std::string::npos);
  EXPECT_EQ(call("side", "event", "unlisten", Json::Object{{"id", 2}}), "error: argument id names no listener of this page");
  EXPECT_EQ(call("main", "event", "unlisten", Json::Object{{"id", 2}}), "null");
}

// The app plugin's listeners hear the window list change, and the last window's close button.
TEST_F(BuiltinPluginsTest, AppListenersHearTheWindowListAndTheLastClose) {
  ASSERT_EQ(call("main", "app", "register_listener", Json::Object{{"event", "windows-changed"}, {"handler", 4}}), "1");
  ASSERT_EQ(call("main", "app", "register_listener", Json::Object{{"event", "exit-requested"}, {"handler", 5}}), "2");
  EXPECT_EQ(call("main", "app", "register_listener", Json::Object{{"event", "sunrise"}, {"handler", 5}}),
            "error: argument event must be windows-changed or exit-requested");
  fixture.platform.log.scripts.clear();
  fixture.shell->find_shell_window("side")->closed();
  ASSERT_EQ(fixture.platform.log.scripts.size(), 1u);
  EXPECT_EQ(fixture.platform.log.scripts[0],
            R"(window.__VIREL__ && window.__VIREL__.deliver(4, {"event":"windows-changed","payload":{"windows":["main"]}});)");
  fixture.platform.log.scripts.clear();
  fixture.shell->find_shell_window("main")->event({WindowEvent::Kind::close_requested, Json()});
  ASSERT_EQ(fixture.platform.log.scripts.size(), 1u);
  EXPECT_NE(fixture.platform.log.scripts[0].find(R"(deliver(5, {"event":"exit-requested")"), std::string::npos);
}

TEST(BuiltinPlugins, DevtoolsOpenOnlyWhereTheRecordAllowsThem) {
  WindowRecord closed = window_record("main", "index.html");
  closed.devtools = false;
  WindowRecord open = window_record("side", "index.html");
  open.devtools = true;
  testing::ShellFixture fixture({closed, open});
  ASSERT_TRUE(fixture.shell->build());
  ASSERT_TRUE(fixture.shell->ready());
  Caller call(fixture);
  EXPECT_EQ(call("main", "webview", "internal_toggle_devtools", Json::Object{}),
            "error: the developer tools are not enabled for window main");
  EXPECT_EQ(call("main", "webview", "internal_toggle_devtools", Json::Object{{"label", "side"}}), "null");
  EXPECT_EQ(call("main", "webview", "internal_toggle_devtools", Json::Object{{"label", "nowhere"}}),
            "error: argument label names no window of this application");
}

// A click on a menu bar's item reaches the page as an event; a check item flips.
TEST_F(BuiltinPluginsTest, AMenuBarClickReachesThePage) {
  const Json menu = Json::parse(call("main", "menu", "new", Json::Object{{"kind", "menu"}})).value();
  const Json item = Json::parse(call("main", "menu", "new",
                                     Json::Object{{"kind", "check"}, {"options", Json::Object{{"id", "wrap"}}}}))
                        .value();
  ASSERT_EQ(call("main", "menu", "append", Json::Object{{"rid", *menu.find("rid")}, {"items", Json::Array{*item.find("rid")}}}), "null");
  ASSERT_EQ(call("main", "menu", "set_as_window_menu", Json::Object{{"rid", *menu.find("rid")}}), "null");
  ASSERT_EQ(call("main", "event", "listen", Json::Object{{"event", "virel://menu-clicked"}, {"handler", 3}}), "1");
  auto* native = static_cast<testing::RecordingWindow*>(fixture.shell->find_shell_window("main")->native());
  ASSERT_TRUE(native->menu_bar);
  ASSERT_EQ(native->menu_bar->items.size(), 1u);
  fixture.platform.log.scripts.clear();
  native->menu_clicked(native->menu_bar->items[0].id);
  ASSERT_EQ(fixture.platform.log.scripts.size(), 1u);
  EXPECT_NE(fixture.platform.log.scripts[0].find(R"(deliver, {"id":"wrap","rid":)"), std::string::npos);
  EXPECT_EQ(call("main", "menu", "is_checked", Json::Object{{"rid", *item.find("rid")}}), "true");
}

// The path commands compute by the platform's rules: on Windows, drives, shares and "\".
TEST_F(BuiltinPluginsTest, PathCommandsComputeByThePlatformsRules) {
  fixture.platform.paths = &windows_path_rules();
  fixture.platform.working_folder = "C:\\Users\\Ann\\Desktop";
  fixture.platform.folders = {{UserFolder::data, "C:\\Users\\Ann\\AppData\\Roaming"},
                              {UserFolder::local_data, "C:\\Users\\Ann\\AppData\\Local"}};
  const struct {
    const char* command;
    Json args;
    const char* answer;
  } cases[] = {
      {"resolve_directory", Json::Object{{"directory", "appData"}}, R"("C:\\Users\\Ann\\AppData\\Roaming\\cn.tarvelin.virel")"},
      {"resolve_directory", Json::Object{{"directory", "appLog"}}, R"("C:\\Users\\Ann\\AppData\\Local\\cn.tarvelin.virel\\logs")"},
      {"resolve_directory", Json::Object{{"directory", "appConfig"}}, R"(error: this system has no appConfig folder)"},
      {"resolve_directory", Json::Object{{"directory", "data"}, {"path", "a/../b.txt"}}, R"("C:\\Users\\Ann\\AppData\\Roaming\\b.txt")"},
      {"resolve", Json::Object{{"paths", Json::Array{"x", "..\\..\\y"}}}, R"("C:\\Users\\Ann\\y")"},
      {"resolve", Json::Object{{"paths", Json::Array{"D:\\", "z"}}}, R"("D:\\z")"},
      {"normalize", Json::Object{{"path", "//srv/share/../x"}}, R"("\\\\srv\\share\\x")"},
      {"join", Json::Object{{"paths", Json::Array{"/", "/srv/share"}}}, R"("\\srv\\share")"},
      {"dirname", Json::Object{{"path", "C:\\a.txt"}}, R"("C:\\")"},
      {"basename", Json::Object{{"path", "C:\\a\\Report.PDF"}, {"ext", ".PDF"}}, R"("Report")"},
      {"extname", Json::Object{{"path", "C:\\a.b\\c"}}, R"("")"},
      {"is_absolute", Json::Object{{"path", "C:relative"}}, "false"},
      {"is_absolute", Json::Object{{"path", "\\\\srv\\share"}}, "true"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("main", "path", c.command, c.args), c.answer) << c.args.serialize();
}

// The budget's accounting: per page, to the byte, and given back only when the last holder of an
// image lets it go (the budget itself may go first).
TEST(ImageBudget, ChargesAPageUntilTheLastHolderOfAnImageLetsGo) {
  const auto image = [](std::size_t bytes) { return Image{std::vector<std::uint8_t>(bytes), 1, 1}; };
  auto budget = std::make_unique<ImageBudget>(100);
  auto first = budget->hold("main", image(40));
  ASSERT_TRUE(first);
  auto second = budget->hold("main", image(60));
  ASSERT_TRUE(second) << "the budget exactly reached";
  EXPECT_EQ(budget->held("main"), 100u);
  EXPECT_EQ(budget->hold("main", image(1)).error().message,
            "the images of this page would hold more than 0 MiB of pixels: close those it no longer needs "
            "(plugin:resources|close)");
  EXPECT_TRUE(budget->admit("main", 0));
  EXPECT_TRUE(budget->hold("side", image(100))) << "each page has a budget of its own";

  std::shared_ptr<const Image> kept = *first;  // a menu's icon, say
  first->reset();
  EXPECT_EQ(budget->held("main"), 100u) << "returned while something still holds it";
  kept.reset();
  EXPECT_EQ(budget->held("main"), 60u);
  EXPECT_FALSE(budget->admit("main", 41));
  EXPECT_TRUE(budget->admit("main", 40));
  EXPECT_FALSE(budget->admit("main", std::uint64_t{1} << 63)) << "no overflow";
  budget.reset();
  second->reset();  // after its budget went
}

// The page's images count against its budget of 256 MiB, four of the largest: a small PNG that
// declares 4096 x 4096 pixels costs its 64 MiB, an icon item shares its image's small version (a
// hundred items cost no more than one), and closing an image or the page's going gives its pixels
// back. Before the budget, each icon item copied its image's pixels and a page could hold pixels
// without limit.
TEST_F(BuiltinPluginsTest, APageHoldsImagesAndIconsWithinItsBudget) {
  const std::vector<std::uint8_t> largest(std::size_t{4096} * 4096 * 4, 0x7f);
  const Json side = Json::Object{{"width", 4096}, {"height", 4096}};
  const std::string refused =
      "error: the images of this page would hold more than 256 MiB of pixels: close those it no longer needs "
      "(plugin:resources|close)";
  const std::vector<std::uint8_t> declared = png_declaring(4096, 4096);
  ASSERT_LT(declared.size(), 100u);

  const Json first = rid_of(call("side", "image", "from_bytes", Json::Object{}, declared));
  ASSERT_NE(first.as_number(), nullptr) << first.serialize();
  ASSERT_EQ(call("side", "image", "size", Json::Object{{"rid", first}}), R"({"width":4096,"height":4096})");
  const Json menu = rid_of(call("side", "menu", "new", Json::Object{{"kind", "submenu"}}));
  Json::Array icons;
  for (int i = 0; i < 100; ++i) {
    const std::string icon =
        call("side", "menu", "new", Json::Object{{"kind", "icon"}, {"options", Json::Object{{"icon", first}}}});
    ASSERT_FALSE(icon.starts_with("error")) << i << ": " << icon;
    icons.push_back(rid_of(icon));
  }
  ASSERT_EQ(call("side", "menu", "append", Json::Object{{"rid", menu}, {"items", Json(icons)}}), "null");
  for (int i = 0; i < 2; ++i) ASSERT_NE(rid_of(call("side", "image", "new", side, largest)).as_number(), nullptr) << i;
  // 3 x 64 MiB and the icons' one small version of 16 KiB: a fourth image is past the budget.
  EXPECT_EQ(call("side", "image", "new", side, largest), refused);
  EXPECT_EQ(call("side", "image", "from_bytes", Json::Object{}, declared), refused);
  const Json other = rid_of(call("main", "image", "from_bytes", Json::Object{}, declared));
  EXPECT_NE(other.as_number(), nullptr) << "another page's budget is its own";
  ASSERT_EQ(call("main", "resources", "close", Json::Object{{"rid", other}}), "null");

  // Closing the image gives back its pixels; the icons keep their small version.
  ASSERT_EQ(call("side", "resources", "close", Json::Object{{"rid", first}}), "null");
  EXPECT_FALSE(call("side", "image", "new", side, largest).starts_with("error"));
  EXPECT_EQ(call("side", "image", "new", side, largest), refused);

  // A page that goes gives back all of it.
  fixture.shell->find_shell_window("side")->page_gone();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(call("side", "image", "new", side, largest).starts_with("error")) << i;
}

// A file a page names is read only when it is a regular file: a FIFO, a device or a link (here as
// the platform's files report them) is refused with its reason, a missing file names itself.
TEST_F(BuiltinPluginsTest, AnImageIsReadOnlyFromARegularFile) {
  fixture.platform.memory_files.files["/home/user/pixel.png"].assign(kPixelPng.begin(), kPixelPng.end());
  fixture.platform.memory_files.files["/home/user/fifo"] = "";
  fixture.platform.memory_files.not_regular.insert("/home/user/fifo");
  const struct {
    const char* path;
    const char* answer;  // the start of it
  } cases[] = {
      {"/home/user/pixel.png", "1"},
      {"/home/user/fifo", "error: cannot read the image file: /home/user/fifo is not a regular file"},
      {"/home/user/none.png", "error: cannot open the image file /home/user/none.png"},
      {"", "error: argument path must name a file"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("main", "image", "from_path", Json::Object{{"path", c.path}}), c.answer) << c.path;
}

// A path asked for below one of the user's folders stays below it, by the rules of either
// platform: ".." that climbs out is refused, whatever the separators and however it comes back.
TEST_F(BuiltinPluginsTest, ResolveDirectoryRefusesAPathThatLeavesItsFolder) {
  const struct {
    const PathRules* rules;
    const char* directory;
    const char* path;
    const char* answer;
  } cases[] = {
      {&posix_path_rules(), "appData", "notes/a.txt", R"("/home/user/.local/share/cn.tarvelin.virel/notes/a.txt")"},
      {&posix_path_rules(), "appData", "a/../b", R"("/home/user/.local/share/cn.tarvelin.virel/b")"},
      {&posix_path_rules(), "appData", "..", "error: argument path leads out of the appData folder"},
      {&posix_path_rules(), "appData", "../../../../etc/shadow", "error: argument path leads out of the appData folder"},
      {&posix_path_rules(), "appData", "a/../../cn.tarvelin.virel-other/x", "error: argument path leads out of the appData folder"},
      {&posix_path_rules(), "appData", "../cn.tarvelin.virel/x", R"("/home/user/.local/share/cn.tarvelin.virel/x")"},
      {&posix_path_rules(), "appData", "/etc/shadow", R"("/home/user/.local/share/cn.tarvelin.virel/etc/shadow")"},
      {&posix_path_rules(), "appLog", "..", "error: argument path leads out of the appLog folder"},
      {&posix_path_rules(), "home", "../other/.ssh", "error: argument path leads out of the home folder"},
      {&posix_path_rules(), "home", ".", R"("/home/user")"},
      {&windows_path_rules(), "appData", "a\\b.txt", R"("C:\\Users\\Ann\\AppData\\Roaming\\cn.tarvelin.virel\\a\\b.txt")"},
      {&windows_path_rules(), "appData", "..\\..\\..\\Windows\\System32", "error: argument path leads out of the appData folder"},
      {&windows_path_rules(), "appData", "../../Local", "error: argument path leads out of the appData folder"},
      {&windows_path_rules(), "appData", "x/..\\..", "error: argument path leads out of the appData folder"},
      {&windows_path_rules(), "appData", "..\\CN.TARVELIN.VIREL\\x", "error: argument path leads out of the appData folder"},
      {&windows_path_rules(), "home", "..\\Bob", "error: argument path leads out of the home folder"},
      {&windows_path_rules(), "home", "Desktop\\..", R"("C:\\Users\\Ann")"},
  };
  for (const auto& c : cases) {
    fixture.platform.paths = c.rules;
    if (c.rules == &windows_path_rules()) {
      fixture.platform.folders = {{UserFolder::home, "C:\\Users\\Ann"}, {UserFolder::data, "C:\\Users\\Ann\\AppData\\Roaming"}};
    }
    EXPECT_EQ(call("main", "path", "resolve_directory", Json::Object{{"directory", c.directory}, {"path", c.path}}), c.answer)
        << c.rules->name << " " << c.directory << " " << c.path;
  }
}

// Each page that listens gets one script for an event, holding the payload once whatever the
// number of its listeners; every listener is called in it, in the order it registered.
TEST_F(BuiltinPluginsTest, AnEventIsWrittenOncePerListeningPage) {
  for (std::uint64_t handler = 1; handler <= 300; ++handler) {
    ASSERT_FALSE(call(handler % 3 == 0 ? "side" : "main", "event", "listen", Json::Object{{"event", "big"}, {"handler", handler}})
                     .starts_with("error"));
  }
  const std::string payload(512 * 1024, 'p');
  fixture.platform.log.scripts.clear();
  ASSERT_EQ(call("main", "event", "emit", Json::Object{{"event", "big"}, {"payload", Json::Object{{"text", payload}}}}), "null");
  ASSERT_EQ(fixture.platform.log.scripts.size(), 2u) << "one script for main, one for side";
  std::size_t calls = 0;
  for (const std::string& script : fixture.platform.log.scripts) {
    EXPECT_EQ(count_of(script, payload), 1u);
    EXPECT_LT(script.size(), payload.size() + 200 * 128) << "the payload once, and a short call per listener";
    calls += count_of(script, "try { d(");
  }
  EXPECT_EQ(calls, 300u);
  const std::string& main_script = fixture.platform.log.scripts[0];
  EXPECT_LT(main_script.find("d(1, {"), main_script.find("d(2, {"));
  EXPECT_EQ(main_script.find("d(3, {"), std::string::npos) << "handler 3 is side's";
}

// A change of one item of a menu bar changes that item in place; adding or removing items builds
// the bar again. Before, every change built the whole bar (a bar of 4096 items, for each set_text).
TEST_F(BuiltinPluginsTest, AChangeOfOneItemChangesItAloneInTheMenuBar) {
  const Json menu = rid_of(call("main", "menu", "new", Json::Object{{"kind", "menu"}}));
  const Json file = rid_of(call("main", "menu", "new", Json::Object{{"kind", "submenu"}, {"options", Json::Object{{"text", "_File"}}}}));
  const Json wrap = rid_of(call("main", "menu", "new", Json::Object{{"kind", "check"}, {"options", Json::Object{{"text", "Wrap"}}}}));
  const Json pic = rid_of(call("main", "menu", "new", Json::Object{{"kind", "icon"}, {"options", Json::Object{{"text", "Pic"}}}}));
  const Json image = rid_of(call("main", "image", "new", Json::Object{{"width", 1}, {"height", 1}}, std::vector<std::uint8_t>{1, 2, 3, 4}));
  ASSERT_EQ(call("main", "menu", "append", Json::Object{{"rid", file}, {"items", Json::Array{wrap, pic}}}), "null");
  ASSERT_EQ(call("main", "menu", "append", Json::Object{{"rid", menu}, {"items", Json::Array{file}}}), "null");
  ASSERT_EQ(call("main", "menu", "set_as_window_menu", Json::Object{{"rid", menu}}), "null");
  auto* native = static_cast<testing::RecordingWindow*>(fixture.shell->find_shell_window("main")->native());
  ASSERT_EQ(native->bars_set, 1);

  const struct {
    const char* command;
    Json args;
    Json changed;
  } changes[] = {
      {"set_text", Json::Object{{"rid", wrap}, {"text", "Wrap _lines"}}, wrap},
      {"set_enabled", Json::Object{{"rid", file}, {"enabled", false}}, file},
      {"set_checked", Json::Object{{"rid", wrap}, {"checked", true}}, wrap},
      {"set_accelerator", Json::Object{{"rid", wrap}, {"accelerator", "Ctrl+L"}}, wrap},
      {"set_icon", Json::Object{{"rid", pic}, {"icon", image}}, pic},
  };
  for (const auto& c : changes) {
    native->item_updates.clear();
    ASSERT_EQ(call("main", "menu", c.command, c.args), "null") << c.command;
    EXPECT_EQ(native->item_updates, std::vector<std::uint64_t>{static_cast<std::uint64_t>(*c.changed.as_number())}) << c.command;
  }
  EXPECT_EQ(native->bars_set, 1) << "no change of an item built the bar again";
  const MenuEntry& shown_file = native->menu_bar->items[0];
  EXPECT_FALSE(shown_file.enabled);
  EXPECT_EQ(shown_file.items[0].text, "Wrap _lines");
  EXPECT_TRUE(shown_file.items[0].checked);
  EXPECT_EQ(shown_file.items[0].accelerator->key, "L");
  ASSERT_TRUE(shown_file.items[1].icon);
  EXPECT_EQ(shown_file.items[1].icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));

  const Json more = rid_of(call("main", "menu", "new", Json::Object{{"kind", "item"}}));
  ASSERT_EQ(call("main", "menu", "append", Json::Object{{"rid", file}, {"items", Json::Array{more}}}), "null");
  EXPECT_EQ(native->bars_set, 2);
  EXPECT_EQ(native->menu_bar->items[0].items.size(), 3u);
  ASSERT_EQ(call("main", "menu", "remove", Json::Object{{"rid", file}, {"item", more}}), "null");
  EXPECT_EQ(native->bars_set, 3);
  // A menu that no bar shows changes nothing native.
  const Json alone = rid_of(call("main", "menu", "new", Json::Object{{"kind", "item"}}));
  native->item_updates.clear();
  ASSERT_EQ(call("main", "menu", "set_text", Json::Object{{"rid", alone}, {"text", "x"}}), "null");
  EXPECT_TRUE(native->item_updates.empty());
  EXPECT_EQ(native->bars_set, 3);
}

// A window shows one popup at a time, and up to four more wait their turn in the order asked; the
// rest are refused at once. Each answers once: its choice, null, or null when its page went.
// Before, every popup opened at once (2000 of them made 3568 X windows and held the pointer).
TEST_F(BuiltinPluginsTest, AWindowShowsOnePopupAtATimeAndFourWait) {
  const Json menu = rid_of(call("main", "menu", "new", Json::Object{{"kind", "menu"}}));
  const Json item = rid_of(call("main", "menu", "new", Json::Object{{"kind", "item"}, {"options", Json::Object{{"id", "open"}}}}));
  ASSERT_EQ(call("main", "menu", "append", Json::Object{{"rid", menu}, {"items", Json::Array{item}}}), "null");
  auto* native = static_cast<testing::RecordingWindow*>(fixture.shell->find_shell_window("main")->native());
  std::vector<std::shared_ptr<std::string>> answers;
  for (int i = 0; i < 7; ++i) {
    answers.push_back(call.later("main", "menu", "popup",
                                 Json::Object{{"rid", menu}, {"at", Json::Object{{"x", 10 * i}, {"y", 5}}}}));
  }
  EXPECT_EQ(native->popups_shown, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*answers[i], "") << i << " waits";
  for (int i = 5; i < 7; ++i) {
    EXPECT_EQ(*answers[i], "error: window main shows a popup menu and 4 more wait for it: close it first") << i;
  }
  // Each closes in turn: a click on the item, nothing, ...; the next opens where it was asked for.
  native->popup_done(static_cast<std::uint64_t>(*item.as_number()));
  EXPECT_EQ(*answers[0], R"("open")");
  EXPECT_EQ(native->popups_shown, 2);
  EXPECT_EQ(native->popup_at.x, 10);
  native->popup_done(std::nullopt);
  EXPECT_EQ(*answers[1], "null");
  EXPECT_EQ(native->popups_shown, 3);
  EXPECT_EQ(native->popup_at.x, 20);
  // There is room again behind the open one.
  answers.push_back(call.later("main", "menu", "popup", Json::Object{{"rid", menu}}));
  EXPECT_EQ(*answers.back(), "");
  // The page goes: what waits answers null; the open popup answers when it closes.
  fixture.shell->find_shell_window("main")->page_gone();
  EXPECT_EQ(*answers[3], "null");
  EXPECT_EQ(*answers[4], "null");
  EXPECT_EQ(*answers[7], "null");
  EXPECT_EQ(*answers[2], "");
  native->popup_done(std::nullopt);
  EXPECT_EQ(*answers[2], "null");
  EXPECT_EQ(native->popups_shown, 3);
}

// A popup opens in the window's content area and on its monitor, wherever the page asks for it:
// a position far outside (2^31) is moved to the nearest place that the person sees.
TEST_F(BuiltinPluginsTest, APopupOpensWhereThePersonSeesIt) {
  const Json menu = rid_of(call("main", "menu", "new", Json::Object{{"kind", "menu"}}));
  auto* native = static_cast<testing::RecordingWindow*>(fixture.shell->find_shell_window("main")->native());
  constexpr std::int64_t kFar = std::int64_t{1} << 31;
  const struct {
    Rect inner;  // the content area on the screen of 1920 x 1080
    std::int64_t x, y;
    std::int64_t at_x, at_y;
  } cases[] = {
      {{0, 0, 1280, 820}, 40, 40, 40, 40},
      {{0, 0, 1280, 820}, kFar, kFar, 1279, 819},
      {{100, 50, 1280, 820}, 1279, 0, 1279, 0},
      {{1000, 600, 1280, 820}, kFar, kFar, 919, 479},  // the window reaches past the screen's corner
      {{1000, 600, 1280, 820}, 0, kFar, 0, 479},
  };
  for (const auto& c : cases) {
    native->window_state.inner = c.inner;
    auto answer = call.later("main", "menu", "popup", Json::Object{{"rid", menu}, {"at", Json::Object{{"x", c.x}, {"y", c.y}}}});
    ASSERT_TRUE(native->popup_at.x && native->popup_at.y);
    EXPECT_EQ(*native->popup_at.x, c.at_x) << c.x;
    EXPECT_EQ(*native->popup_at.y, c.at_y) << c.y;
    native->popup_done(std::nullopt);
    EXPECT_EQ(*answer, "null");
  }
  call.later("main", "menu", "popup", Json::Object{{"rid", menu}});
  EXPECT_FALSE(native->popup_at.x) << "without a position it opens at the cursor";
  native->popup_done(std::nullopt);
}

}  // namespace
}  // namespace virel
