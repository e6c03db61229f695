// The WebView2 adapter end to end in the real virel.exe under wine, against the stand-in runtime
// (tests/win/standin/): a copy of the client with the stand-in beside it as the SDK's loader and a
// runtime registered in the prefix, so that the runtime query finds one. The stand-in records what
// the adapter asks and plays the requests of the table below; the log is checked here.
//
// This exercises the adapter against the SDK's interfaces, not against the engine itself, which
// cannot run here.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standin_client.h"
#include "win32/text_win32.h"
#include "win32/webview2_options.h"
#include "win_test_support.h"

namespace virel::win32 {
namespace {

using namespace test::standin;

// A web-resource request the stand-in raises, and what the page must get.
struct RequestCase {
  const char* name;
  std::string event;                          // the stand-in's event line
  std::optional<int> status;                  // none: left to the engine
  std::vector<std::string> headers;           // in order, "name: value"
  std::optional<std::string> body;
};

constexpr const char* kVersion = "plugin%3Aapp%7Cversion";

std::string refusal(const std::string& command) { return "\"Command " + command + " not allowed by ACL\""; }

std::vector<RequestCase> request_cases() {
  const std::string index = file_text(VIREL_UI_INDEX_PATH);
  const std::string start_origin = "access-control-allow-origin: https://virel.tarvelin.cn";
  return {
      {"the asset origin's root", request("GET", "http://virel.localhost/"), 200,
       {start_origin, "content-type: text/html"}, index},
      {"a path under it", request("GET", "http://virel.localhost/x"), 200,
       {start_origin, "content-type: text/html"}, index},
      {"a look-alike host", request("GET", "http://virel.localhost.evil.test/"), std::nullopt, {}, std::nullopt},
      // Our host at another port is still ours to answer: left to the engine, it would go out.
      {"another port", request("GET", "http://virel.localhost:8080/"), 404,
       {"content-type: text/plain", "cache-control: no-store"}, "this address is not served by the client"},
      {"a command of a local page in main",
       request("POST", std::string("http://virel-ipc.localhost/") + kVersion, "{}",
               {"Origin: http://virel.localhost", "Virel-Invoke-Key: {key}"}),
       200, {"access-control-allow-origin: http://virel.localhost", "content-type: application/json", "cache-control: no-store"}, "\"1.0.0\""},
      {"a command of the start page",
       request("POST", std::string("http://virel-ipc.localhost/") + kVersion, "{}",
               {"Origin: https://virel.tarvelin.cn", "Virel-Invoke-Key: {key}"}),
       400, {"access-control-allow-origin: https://virel.tarvelin.cn", "content-type: application/json", "cache-control: no-store"},
       refusal("plugin:app|version")},
      {"a command of a remote frame",
       request("POST", std::string("http://virel-ipc.localhost/") + kVersion, "{}",
               {"Origin: https://frame.example", "Virel-Invoke-Key: {key}"}),
       400, {"access-control-allow-origin: https://frame.example", "content-type: application/json", "cache-control: no-store"},
       refusal("plugin:app|version")},
      {"a command with a wrong key",
       request("POST", std::string("http://virel-ipc.localhost/") + kVersion, "{}",
               {"Origin: http://virel.localhost", "Virel-Invoke-Key: 00000000000000000000000000000000"}),
       403, {}, ""},
  };
}

class WebView2 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<std::string> events;
    for (const RequestCase& c : request_cases()) events.push_back(c.event);
    events.push_back("resize\t1100\t760");
    events.push_back("minimise");
    events.push_back("restore");
    events.push_back("dpi\t144\t40\t30\t1500\t1000");
    events.push_back("close");
    const RegisteredRuntime registered;
    run_ = new ClientRun(run_with_standin(events));
  }
  static void TearDownTestSuite() {
    delete run_;
    remove_data_folder();
  }
  static ClientRun* run_;
};
ClientRun* WebView2::run_ = nullptr;

// A normal start and end writes nothing on standard error: what the engine serves to which frames
// is said once, in the README.
TEST_F(WebView2, TheClientRunsAndEndsWhenItsWindowClosesSayingNothing) {
  EXPECT_EQ(run_->exit_code, 0u) << run_->standard_error;
  EXPECT_EQ(run_->standard_error, "");
}

// The record leaves the developer tools unset: on in debug builds only (the test and the client are
// built alike).
#ifdef NDEBUG
constexpr const char* kDevTools = "setting AreDevToolsEnabled 0";
#else
constexpr const char* kDevTools = "setting AreDevToolsEnabled 1";
#endif

TEST_F(WebView2, EnvironmentSettingsFiltersBridgeAndStartPage) {
  const std::string data = to_utf8((*local_app_data_folder() / L"cn.tarvelin.virel").wstring());
  const std::vector<std::string> expected = {
      "environment browser-folder  data " + data + " arguments  target " + to_utf8(kTargetRuntimeVersion),
      "controller for a window that exists",
      "setting IsScriptEnabled 1",
      "setting AreDefaultScriptDialogsEnabled 1",
      "setting IsStatusBarEnabled 0",
      "setting IsZoomControlEnabled 0",
      kDevTools,
      "setting IsGeneralAutofillEnabled 1",
      "listens for content loading",
      "filter http://virel.localhost/* context 0 kinds 4294967295",
      "filter http://virel-ipc.localhost/* context 0 kinds 4294967295",
      "visible 1",
      "focus 0",
      "navigate https://virel.tarvelin.cn/index.html",
  };
  for (const std::string& line : expected) EXPECT_TRUE(has(run_->log, line)) << line;
  EXPECT_EQ(lines_after(run_->log, "navigate ").size(), 1u);
  const std::vector<std::string> scripts = lines_after(run_->log, "script ");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("key present"), std::string::npos) << scripts[0];
  EXPECT_FALSE(has(run_->log, "setting UserAgent")) << "the engine's own user agent";
}

TEST_F(WebView2, TheControllerFillsTheClientAreaAndFollowsAResize) {
  const std::vector<std::string> bounds = lines_after(run_->log, "bounds ");
  ASSERT_GE(bounds.size(), 2u);
  EXPECT_EQ(bounds.front(), "0 0 1280 820 client 1280 820");
  // After the window's outer size became 1100 x 760, the web view has the new client area.
  const auto resized = std::find_if(bounds.begin(), bounds.end(),
                                    [&](const std::string& line) { return line != bounds.front(); });
  ASSERT_NE(resized, bounds.end());
  std::istringstream last(*resized);
  int left, top, right, bottom, width, height;
  std::string word;
  last >> left >> top >> right >> bottom >> word >> width >> height;
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);
  EXPECT_EQ(right, width);
  EXPECT_EQ(bottom, height);
  EXPECT_NE(right, 1280) << *resized;
  EXPECT_LT(right, 1100);
  EXPECT_LT(bottom, 760);
}

TEST_F(WebView2, MinimisedTheWebViewIsHiddenAndRestoredItIsShownAtTheClientSize) {
  std::vector<std::string> after_resize;
  bool resized = false;
  for (const std::string& line : run_->log) {
    if (line.rfind("bounds ", 0) == 0 && line.find(" 1280 820 ") == std::string::npos) resized = true;
    if (resized && (line.rfind("visible ", 0) == 0 || line.rfind("bounds ", 0) == 0)) after_resize.push_back(line);
  }
  // The resize itself, then the minimise (hidden, no bounds) and the restore (shown, the same client
  // area), then the DPI change.
  ASSERT_EQ(after_resize.size(), 6u) << ::testing::PrintToString(after_resize);
  EXPECT_EQ(after_resize[1], "visible 0");
  EXPECT_EQ(after_resize[2], "visible 1");
  EXPECT_EQ(after_resize[3], after_resize[0]);
}

// On a monitor of another DPI the window takes the system's suggested rectangle, and the web view
// the client area of that.
TEST_F(WebView2, ADpiChangeAloneRefitsTheWebView) {
  const std::vector<std::string> bounds = lines_after(run_->log, "bounds ");
  ASSERT_FALSE(bounds.empty());
  std::istringstream last(bounds.back());
  int left, top, right, bottom, width, height;
  std::string word;
  last >> left >> top >> right >> bottom >> word >> width >> height;
  EXPECT_EQ(right, width);
  EXPECT_EQ(bottom, height);
  EXPECT_GT(right, 1280) << bounds.back();  // within the 1500 x 1000 outer rectangle
  EXPECT_LT(right, 1500);
  EXPECT_GT(bottom, 820);
  EXPECT_LT(bottom, 1000);
}

TEST_F(WebView2, RequestsOfOurHostsGetTheShellsAnswers) {
  int number = 0;
  for (const RequestCase& c : request_cases()) {
    SCOPED_TRACE(c.name);
    const std::string prefix = "response " + std::to_string(++number) + " ";
    const std::vector<std::string> lines = lines_after(run_->log, prefix);
    if (!c.status) {
      EXPECT_EQ(lines, std::vector<std::string>{"none"});
      continue;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "status " + std::to_string(*c.status));
    std::vector<std::string> headers;
    std::string body;
    for (const std::string& line : lines) {
      if (line.rfind("header ", 0) == 0) headers.push_back(line.substr(7));
      if (line.rfind("body ", 0) == 0) body = line.substr(5);
    }
    EXPECT_EQ(headers, c.headers);
    EXPECT_EQ(body, test::hex(*c.body));
  }
}

// An environment or a controller that the runtime fails to make ends the client as a failed setup
// does: 101 and the reason.
TEST(WebView2FailingRuntime, EndsWithTheSetupFailure) {
  const struct {
    const wchar_t* runtime;
    const char* reason;
  } cases[] = {
      {L"environment-fails", "Failed to setup app: cannot create the web view: cannot create the WebView2 environment: "},
      {L"controller-fails", "Failed to setup app: cannot create the web view: cannot create the WebView2 controller: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.runtime));
    const RegisteredRuntime registered;
    const ClientRun run = run_with_standin({"close"}, c.runtime);
    EXPECT_EQ(run.exit_code, 101u) << run.standard_error;
    EXPECT_NE(run.standard_error.find(c.reason), std::string::npos) << run.standard_error;
    EXPECT_TRUE(lines_after(run.log, "navigate ").empty());
  }
  remove_data_folder();
}

// A runtime without the filter for every frame gets the plain filter (the README says what it
// serves then).
TEST(WebView2OlderRuntime, GetsThePlainFilter) {
  const RegisteredRuntime registered;
  const ClientRun run = run_with_standin({request("GET", "http://virel.localhost/"), "close"}, L"without-frame-filters");
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_TRUE(has(run.log, "filter http://virel.localhost/* context 0 main-frame-only"));
  EXPECT_TRUE(has(run.log, "filter http://virel-ipc.localhost/* context 0 main-frame-only"));
  EXPECT_TRUE(has(run.log, "response 1 status 200"));
  remove_data_folder();
}

// Whether a runtime is there is the loader's answer (GetAvailableCoreWebView2BrowserVersionString),
// which the stand-in gives by the loader's rules: a registration counts only with the runtime's
// files, and WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names a runtime of its own.
TEST(RuntimeQuery, TheLoadersAnswerDecidesTheMissingRuntimeDialog) {
  const fs::path fixed = fresh_temp_folder(L"virel-fixed-runtime");
  // A runtime's executable carries the runtime's version as its file version; the client's own
  // executable stands in for it (version 1.0.0.0).
  fs::copy_file(test::windows_path(VIREL_CLIENT_PATH), fixed / L"msedgewebview2.exe");
  const fs::path empty = fresh_temp_folder(L"virel-empty-folder");

  enum class Installed { nothing, stale, user, machine_32, machine_64 };
  const struct {
    const char* what;
    Installed installed;
    const fs::path* folder;  // WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
    bool found;
    const char* query;  // the stand-in's log of the loader's answer
  } cases[] = {
      {"nothing installed", Installed::nothing, nullptr, false, "version query none"},
      {"a registration left behind without the runtime's files", Installed::stale, nullptr, false, "version query none"},
      {"installed for the user", Installed::user, nullptr, true, "version query 120.0.2210.91"},
      {"installed machine-wide, 32-bit view", Installed::machine_32, nullptr, true, "version query 120.0.2210.91"},
      {"installed machine-wide, 64-bit view", Installed::machine_64, nullptr, true, "version query 120.0.2210.91"},
      {"the variable's folder holds a runtime", Installed::nothing, &fixed, true, "version query 1.0.0.0"},
      {"the variable's folder holds none, though one is installed", Installed::user, &empty, false,
       "version query none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<RegisteredRuntime> installed;
    if (c.installed == Installed::stale) installed.emplace(false);
    if (c.installed == Installed::user) installed.emplace(true);
    if (c.installed == Installed::machine_32) installed.emplace(true, HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    if (c.installed == Installed::machine_64) installed.emplace(true, HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", c.folder ? c.folder->c_str() : nullptr);
    const ClientRun run = run_with_standin({"close"});
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    EXPECT_EQ(run.dialog_shown, !c.found);
    EXPECT_TRUE(has(run.log, c.query)) << ::testing::PrintToString(run.log);
    if (c.found) {
      EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
      EXPECT_EQ(lines_after(run.log, "navigate ").size(), 1u);
    } else {
      EXPECT_EQ(run.exit_code, 101u);
      EXPECT_NE(run.standard_error.find("Failed to setup app: cannot create the web view: no WebView2 runtime is installed"),
                std::string::npos)
          << run.standard_error;
      EXPECT_TRUE(lines_after(run.log, "environment ").empty()) << "no environment without a runtime";
    }
  }
  fs::remove_all(fixed);
  fs::remove_all(empty);
  remove_data_folder();
}

}  // namespace
}  // namespace virel::win32
