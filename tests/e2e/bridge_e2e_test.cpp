// The command bridge in the real engine: the remote start page (served on loopback), a local page
// in the main window, a remote frame inside it, a local page in a window of another label, and
// requests that do not come through the bridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/client_test.h"

namespace virel::e2e {
namespace {

using ::testing::HasSubstr;

// Every command that the shipped rules grant, to local pages of "main" only.
const std::vector<std::string> kGranted = {
    "plugin:app|version", "plugin:app|name", "plugin:app|shell_version", "plugin:app|identifier",
    "plugin:app|bundle_type", "plugin:app|register_listener", "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:event|emit", "plugin:event|emit_to", "plugin:image|new", "plugin:image|from_bytes",
    "plugin:image|from_path", "plugin:image|rgba", "plugin:image|size", "plugin:menu|new",
    "plugin:menu|append", "plugin:menu|prepend", "plugin:menu|insert", "plugin:menu|remove",
    "plugin:menu|remove_at", "plugin:menu|items", "plugin:menu|get", "plugin:menu|popup",
    "plugin:menu|create_default", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_window_menu",
    "plugin:menu|text", "plugin:menu|set_text", "plugin:menu|is_enabled", "plugin:menu|set_enabled",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|is_checked", "plugin:menu|set_checked",
    "plugin:menu|set_icon", "plugin:path|resolve_directory", "plugin:path|resolve", "plugin:path|normalize",
    "plugin:path|join", "plugin:path|dirname", "plugin:path|extname", "plugin:path|basename",
    "plugin:path|is_absolute", "plugin:resources|close", "plugin:tray|new", "plugin:tray|get_by_id",
    "plugin:tray|remove_by_id", "plugin:tray|set_icon", "plugin:tray|set_menu", "plugin:tray|set_tooltip",
    "plugin:tray|set_title", "plugin:tray|set_visible", "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_show_menu_on_left_click", "plugin:webview|get_all_webviews",
    "plugin:webview|webview_position", "plugin:webview|webview_size",
    "plugin:webview|internal_toggle_devtools", "plugin:window|get_all_windows", "plugin:window|scale_factor",
    "plugin:window|inner_position", "plugin:window|outer_position", "plugin:window|inner_size",
    "plugin:window|outer_size", "plugin:window|is_fullscreen", "plugin:window|is_minimized",
    "plugin:window|is_maximized", "plugin:window|is_focused", "plugin:window|is_decorated",
    "plugin:window|is_resizable", "plugin:window|is_maximizable", "plugin:window|is_minimizable",
    "plugin:window|is_closable", "plugin:window|is_visible", "plugin:window|is_enabled", "plugin:window|title",
    "plugin:window|current_monitor", "plugin:window|primary_monitor", "plugin:window|monitor_from_point",
    "plugin:window|available_monitors", "plugin:window|cursor_position", "plugin:window|theme",
    "plugin:window|is_always_on_top", "plugin:window|activity_name", "plugin:window|scene_identifier",
    "plugin:window|internal_toggle_maximize"};

// Drag regions: a press and a double click on an element with the attribute, and what the element
// heard of each.
constexpr const char* kDragScript = R"(
  const drag = document.createElement('div');
  drag.setAttribute('data-virel-drag-region', '');
  drag.textContent = 'drag';
  document.body.appendChild(drag);
  const heard = {};
  drag.addEventListener('virel-drag-region', event => { heard[event.detail.command] = event.detail; });
  drag.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, button: 0, detail: 1}));
  drag.dispatchEvent(new MouseEvent('dblclick', {bubbles: true, button: 0, detail: 2}));
  for (let i = 0; i < 50 && Object.keys(heard).length < 2; ++i) await new Promise(r => setTimeout(r, 100));
)";

std::string refused(const std::string& command) {
  return R"({"error":"Command )" + command + R"( not allowed by ACL"})";
}

// What a page reported for one command, as JSON text.
std::string result_of(const std::string& report, const std::string& command) {
  const std::string key = "\"" + command + "\":";
  const std::size_t at = report.find(key);
  if (at == std::string::npos) return "<missing>";
  const std::size_t start = at + key.size();
  int depth = 0;
  for (std::size_t i = start; i < report.size(); ++i) {
    if (report[i] == '"') {
      for (++i; i < report.size() && report[i] != '"'; ++i) {
        if (report[i] == '\\') ++i;
      }
    } else if (report[i] == '{') {
      ++depth;
    } else if (report[i] == '}' && --depth == 0) {
      return report.substr(start, i + 1 - start);
    }
  }
  return "<malformed>";
}

class BridgeTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // The start page stands in for the remote web application: everything it calls is refused.
    std::string granted = "[";
    for (const std::string& command : kGranted) granted += "'" + command + "',";
    server().serve("/index.html", "text/html", reporting_page("remote", std::string(kDragScript) + R"(
      const results = {};
      for (const command of )" + granted + R"(]) {
        try { results['granted ' + command] = {ok: await window.__VIREL__.invoke(command, {})}; }
        catch (error) { results['granted ' + command] = {error}; }
      }
      for (const [command, detail] of Object.entries(heard)) results['drag ' + command] = detail;
      for (const command of ['plugin:window|title', 'plugin:app|version', 'plugin:window|internal_toggle_maximize',
                             'plugin:tray|new', 'my_command']) {
        try { results[command] = {ok: await window.__VIREL__.invoke(command, {})}; }
        catch (error) { results[command] = {error}; }
      }
      // Requests that do not carry this launch's key get no answer at all.
      const direct = async (headers) => {
        try {
          const r = await fetch('virel-ipc://localhost/plugin%3Aapp%7Cversion', {method: 'POST', body: '{}', headers});
          return {error: 'answered ' + r.status + ': ' + await r.text()};
        } catch (e) { return {error: 'no answer'}; }
      };
      // Getters on Object.prototype see nothing of what the bridge sends.
      const read = [];
      for (const name of ['Virel-Invoke-Key', 'headers', 'body', 'method']) {
        Object.defineProperty(Object.prototype, name, {get() { read.push(name); }, configurable: true});
      }
      try { await window.__VIREL__.invoke('plugin:app|version', {}); } catch (error) {}
      for (const name of ['Virel-Invoke-Key', 'headers', 'body', 'method']) delete Object.prototype[name];
      results['prototype getters read'] = {ok: read.join(',')};
      results['wrong key'] = await direct({'Virel-Invoke-Key': '00000000000000000000000000000000'});
      results['no key'] = await direct({});
      setTimeout(() => location.href = 'virel://localhost/index.html', 50);
      return results;)"));
    server().serve("/frame.html", "text/html", reporting_page("frame", R"(
      try { return {ok: await window.__VIREL__.invoke('plugin:window|title', {})}; }
      catch (error) { return {error}; })"));
  }
};

TEST_F(BridgeTest, RemotePagesAreRefusedAndLocalPagesOfMainAdmitted) {
  auto client = launch(VIREL_E2E_BRIDGE_CLIENT);
  const auto remote = server().wait_for_report("remote", 30s);
  ASSERT_TRUE(remote) << client->standard_error();
  for (const char* command : {"plugin:window|title", "plugin:app|version", "plugin:window|internal_toggle_maximize",
                              "plugin:tray|new", "my_command"}) {
    EXPECT_EQ(result_of(*remote, command), refused(command)) << command;  // the rules decide remote pages
  }
  for (const std::string& command : kGranted) {
    EXPECT_EQ(result_of(*remote, "granted " + command), refused(command)) << command;
  }
  // The shell's drag regions send their commands like any other: refused on a remote page.
  EXPECT_EQ(result_of(*remote, "drag plugin:window|start_dragging"),
            R"({"command":"plugin:window|start_dragging","error":"Command plugin:window|start_dragging not allowed by ACL"})");
  EXPECT_EQ(result_of(*remote, "drag plugin:window|internal_toggle_maximize"),
            R"({"command":"plugin:window|internal_toggle_maximize","error":"Command plugin:window|internal_toggle_maximize not allowed by ACL"})");
  EXPECT_EQ(result_of(*remote, "prototype getters read"), R"({"ok":""})");
  EXPECT_EQ(result_of(*remote, "wrong key"), R"({"error":"no answer"})");
  EXPECT_EQ(result_of(*remote, "no key"), R"({"error":"no answer"})");

  const auto local = server().wait_for_report("local-main", 30s);
  ASSERT_TRUE(local) << client->standard_error();
  EXPECT_EQ(result_of(*local, "plugin:window|title"), "{\"ok\":\"Virel \xe6\x99\xba\xe6\x85\xa7\xe8\xaf\xbe\xe5\xa0\x82\"}")
      << *local;
  EXPECT_EQ(result_of(*local, "plugin:app|version"), R"({"ok":"1.0.0"})");
  EXPECT_EQ(result_of(*local, "plugin:app|name"), R"({"ok":"Virel"})");
  EXPECT_EQ(result_of(*local, "plugin:window|set_title"), refused("plugin:window|set_title"));
  EXPECT_EQ(result_of(*local, "plugin:window|start_dragging"), refused("plugin:window|start_dragging"));
  EXPECT_EQ(result_of(*local, "plugin:Window|title"), refused("plugin:Window|title"));
  EXPECT_EQ(result_of(*local, "plugin:window|title|x"), refused("plugin:window|title|x"));
  EXPECT_EQ(result_of(*local, "plugin:nope|title"), refused("plugin:nope|title"));
  EXPECT_EQ(result_of(*local, "plugin:tray|new"), R"({"error":"Command new not found"})");
  EXPECT_EQ(result_of(*local, "my_command"), R"({"error":"Command my_command not found"})");
  EXPECT_EQ(result_of(*local, "plugin:window|inner_size"), R"({"ok":{"width":1280,"height":820,"scaleFactor":1}})");
  // On a local page of "main", a drag region's double click is admitted; its press is not granted.
  EXPECT_EQ(result_of(*local, "drag plugin:window|start_dragging"),
            R"({"command":"plugin:window|start_dragging","error":"Command plugin:window|start_dragging not allowed by ACL"})");
  EXPECT_EQ(result_of(*local, "drag plugin:window|internal_toggle_maximize"),
            R"({"command":"plugin:window|internal_toggle_maximize","ok":true})");

  // A remote frame inside the local page is judged by its own origin.
  const auto frame = server().wait_for_report("frame", 30s);
  ASSERT_TRUE(frame);
  EXPECT_EQ(*frame, refused("plugin:window|title"));

  // A page that replaces what the bridge calls, or watches Object.prototype, neither steers what it
  // sends nor reads the key; bodies the engine holds as blobs never reach the host without the key;
  // arguments are bounded.
  const auto hostile = server().wait_for_report("local-hostile", 60s);
  ASSERT_TRUE(hostile) << client->standard_error();
  for (const char* form : {"Blob", "empty Blob", "File", "FormData"}) {
    EXPECT_EQ(result_of(*hostile, std::string("stringify gives ") + form), R"({"ok":"1.0.0"})") << form;
  }
  EXPECT_EQ(result_of(*hostile, "fetch and text replaced"), R"({"ok":"1.0.0"})");
  EXPECT_EQ(result_of(*hostile, "prototype getters"), R"({"ok":"1.0.0"})");
  EXPECT_EQ(result_of(*hostile, "prototype getters read"), R"({"ok":""})");
  EXPECT_EQ(result_of(*hostile, "direct Blob"), R"({"error":"no answer"})");
  EXPECT_EQ(result_of(*hostile, "direct FormData"), R"({"error":"no answer"})");
  EXPECT_EQ(result_of(*hostile, "bytes beside the arguments"), R"({"ok":"1.0.0"})");
  EXPECT_EQ(result_of(*hostile, "arguments past the limit"),
            R"({"error":"the arguments of plugin:app|version are too large"})");
  EXPECT_EQ(result_of(*hostile, "arguments within the limit"), R"({"ok":"1.0.0"})");
  EXPECT_EQ(result_of(*hostile, "after all of it"), R"({"ok":"1.0.0"})");

  // A local page in a window of another label gets nothing: the only window pattern is "main".
  const auto side = server().wait_for_report("local-side", 30s);
  ASSERT_TRUE(side);
  EXPECT_EQ(result_of(*side, "plugin:window|title"), refused("plugin:window|title"));
  EXPECT_EQ(result_of(*side, "plugin:app|version"), refused("plugin:app|version"));
  EXPECT_EQ(result_of(*side, "my_command"), R"({"error":"Command my_command not found"})");
}

// Where the engine has its own message channel (on Windows), a command whose request fails goes
// over it: run in the real engine by a probe whose channel is a MessagePort and whose host is a
// script (entries/bridge_channel_probe.cpp). The answers come back by message, a forged answer
// is ignored, and a page that replaced what the bridge uses changes neither what is sent nor what
// is answered.
TEST_F(BridgeTest, WhereTheEngineHasAMessageChannelAFailedRequestGoesOverIt) {
  auto probe = launch(VIREL_E2E_BRIDGE_CHANNEL_PROBE);
  ASSERT_EQ(probe->wait_for_exit(60s), 0) << probe->standard_error();
  const nlohmann::json out = nlohmann::json::parse(probe->standard_output(), nullptr, false);
  ASSERT_FALSE(out.is_discarded()) << probe->standard_output();
  EXPECT_EQ(out["version"], nlohmann::json::parse(R"({"ok":"1.0.0"})"));
  EXPECT_EQ(out["refused"], nlohmann::json::parse(R"({"error":"Command plugin:window|set_title not allowed by ACL"})"));
  EXPECT_EQ(out["bytes"], nlohmann::json::parse(R"({"ok":[0,255]})"));
  EXPECT_EQ(out["hostile"], nlohmann::json::parse(R"({"ok":"1.0.0"})")) << "neither the forged answer nor the replacements";
  const nlohmann::json seen = nlohmann::json::parse(out["seen"].get<std::string>());
  ASSERT_EQ(seen.size(), 4u) << seen.dump();
  const std::string key = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(seen[0], nlohmann::json::parse(R"({"virel":"invoke","id":1,"path":"plugin%3Aapp%7Cversion","key":")" + key +
                                           R"(","body":"{\"a\":1}"})"));
  EXPECT_EQ(seen[1]["path"], "plugin%3Awindow%7Cset_title");
  EXPECT_EQ(seen[2]["bytes"], "AAEC/w==") << "the raw bytes 0 1 2 255, as base64";
  EXPECT_EQ(seen[3], nlohmann::json::parse(R"({"virel":"invoke","id":4,"path":"plugin%3Aapp%7Cversion","key":")" + key +
                                           R"(","body":"{\"b\":2}"})"));
}

}  // namespace
}  // namespace virel::e2e
