// The built-in plugins on the test platform, called as the command protocol calls them: what they
// keep per web view goes with the web view, devtools follow the record, deliveries reach the
// pages' callbacks.
#include <gtest/gtest.h>

#include "core/access/command_name.h"
#include "plugins/builtin_plugins.h"
#include "shell_fixture.h"

namespace virel {
namespace {

using testing::window_record;

struct Caller {
  explicit Caller(testing::ShellFixture& fixture) : fixture(fixture) {}

  // Runs plugin:<plugin>|<command> from the page of window `label`; the result as JSON text, or
  // "error: ..." for a failure.
  std::string operator()(std::string_view label, std::string_view plugin, std::string_view command, const Json& args,
                         std::vector<std::uint8_t> bytes = {}) {
    ShellWindow* window = fixture.shell->find_shell_window(label);
    if (window == nullptr) return "no window";
    const CallSite site{*fixture.shell, *window, window->label()};
    std::string answer = "no answer";
    run_command(PluginCall{std::string(plugin), std::string(command), {}}, args, bytes, fixture.shell->plugins(), site,
                [&](Result<CommandValue> result) {
                  if (!result) {
                    answer = "error: " + result.error().message;
                  } else if (const auto* json = std::get_if<Json>(&*result)) {
                    answer = json->serialize();
                  } else {
                    answer = "bytes: " + std::to_string(std::get<std::vector<std::uint8_t>>(*result).size());
                  }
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
  const std::string rid = call("main", "image", "new", Json::Object{{"width", 1}, {"height", 1}}, {9, 9, 9, 9});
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
            R"(window.__VIREL__ && window.__VIREL__.deliver(7, {"event":"hello","id":1,"payload":[1],"source":"main"});)");
  fixture.platform.log.scripts.clear();
  fixture.shell->find_shell_window("main")->event(
      {WindowEvent::Kind::resized, Json::Object{{"width", 10}, {"height", 20}}});
  ASSERT_EQ(fixture.platform.log.scripts.size(), 1u);
  EXPECT_NE(fixture.platform.log.scripts[0].find(R"(deliver(8, {"event":"virel://window-resized","id":2,)"),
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
  EXPECT_NE(fixture.platform.log.scripts[0].find(R"("payload":{"id":"wrap","rid":)"), std::string::npos);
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

}  // namespace
}  // namespace virel
