// New-window requests in the real virel.exe under wine, against the stand-in runtime: the stand-in
// raises the engine's NewWindowRequested event and logs whether the adapter handled it and which web
// view it handed over; a page's window.close() is the popup's WindowCloseRequested. What goes to the
// system's open action reaches a recorder (open_recorder.cpp) registered in the prefix as the
// application for http, https and a test scheme, in place of the prefix's own browser.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "standin_client.h"

namespace virel::win32 {
namespace {

using namespace test::standin;

// `scheme` opened by the recorder, for as long as this lives; what the prefix had before comes
// back after. Wine 8 reads the classes of the machine only (HKEY_CLASSES_ROOT is
// HKLM\Software\Classes there; per-user classes are not merged in), so the machine's class is
// changed, in the tests' own prefix.
class RecorderFor {
 public:
  explicit RecorderFor(const std::wstring& scheme)
      : key_(L"Software\\Classes\\" + scheme), command_key_(key_ + L"\\shell\\open\\command") {
    HKEY existing = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, command_key_.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS) {
      wchar_t value[1024] = {};
      DWORD size = sizeof value - sizeof(wchar_t);
      if (RegQueryValueExW(existing, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS) {
        previous_ = value;
      }
      RegCloseKey(existing);
    }
    if (!previous_) {
      set(key_, L"", L"URL:" + scheme);
      set(key_, L"URL Protocol", L"");
    }
    set(command_key_, L"", L"\"" + test::windows_path(VIREL_OPEN_RECORDER_PATH) + L"\" \"%1\"");
  }
  ~RecorderFor() {
    if (previous_) {
      set(command_key_, L"", *previous_);
    } else {
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, key_.c_str());
    }
  }
  RecorderFor(const RecorderFor&) = delete;
  RecorderFor& operator=(const RecorderFor&) = delete;

 private:
  static void set(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }
  std::wstring key_;
  std::wstring command_key_;
  std::optional<std::wstring> previous_;  // the command the prefix had
};

std::string new_window(const std::string& uri, bool user = true, const std::string& frame = "") {
  return "new-window\t" + uri + "\t" + (user ? "1" : "0") + (frame.empty() ? "" : "\t" + frame);
}

// A press of the person's in the web view: each request below comes after one of its own.
const std::string kClick = "click\t200\t200";
constexpr const char* kWindows = "plugin%3Awindow%7Cget_all_windows";
constexpr const char* kFrame = "https://video.example/embed";

struct Case {
  const char* name;
  std::string uri;
  bool user;
  std::string outcome;  // what the stand-in logs of the request
  bool opened_outside;  // the recorder gets the address
  std::string frame = "";  // the frame that asks; the page by default
};

std::vector<Case> cases() {
  return {
      {"a page of the start origin", "https://virel.tarvelin.cn/help", true,
       "handled 0 window webview 2 deferral completed", false},
      {"another site", "https://example.com/page?x=1", true, "handled 1 window none deferral none", true},
      {"a plain http site", "http://example.org/", true, "handled 1 window none deferral none", true},
      {"another application's scheme", "virel-test:join?room=7", true, "handled 1 window none deferral none", true},
      {"script", "javascript:alert(1)", true, "handled 1 window none deferral none", false},
      {"a local file", "file:///C:/windows/win.ini", true, "handled 1 window none deferral none", false},
      {"data", "data:text/html,<script>alert(1)</script>", true, "handled 1 window none deferral none", false},
      {"a blob", "blob:https://virel.tarvelin.cn/0d1f", true, "handled 1 window none deferral none", false},
      {"about:config", "about:config", true, "handled 1 window none deferral none", false},
      {"the command host", std::string("http://virel-ipc.localhost/") + kWindows, true,
       "handled 1 window none deferral none", false},
      {"a drive letter", "c:\\windows\\notepad.exe", true, "handled 1 window none deferral none", false},
      {"another site without a click", "https://example.com/unasked", false, "handled 1 window none deferral none",
       false},
      {"a page of the start origin without a click", "https://virel.tarvelin.cn/unasked", false,
       "handled 1 window none deferral none", false},
      // Judged by the frame that asked: a frame of another origin gets no window of the client.
      {"a frame's about:blank", "about:blank", true, "handled 1 window none deferral none", false, kFrame},
      {"a frame's page of the start origin", "https://virel.tarvelin.cn/login", true,
       "handled 1 window none deferral none", true, kFrame},
  };
}

class NewWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    opened_log_ = new fs::path(fs::path(temp) / L"virel-opened.txt");
    fs::remove(*opened_log_);
    SetEnvironmentVariableW(L"VIREL_TEST_OPENED_LOG", opened_log_->c_str());

    std::vector<std::string> events;
    for (const Case& c : cases()) {
      events.push_back(kClick);
      events.push_back(new_window(c.uri, c.user, c.frame));
    }
    events.push_back("settle");
    // The windows while the popup is open, asked by a local page of main.
    events.push_back(request("POST", std::string("http://virel-ipc.localhost/") + kWindows, "{}",
                             {"Origin: http://virel.localhost", "Virel-Invoke-Key: {key}"}));
    // The popup's own requests of the client's hosts, which it serves once the engine has it.
    events.push_back("popup-request\t2\tGET\thttp://virel.localhost/index.html\t");
    events.push_back("popup-request\t2\tPOST\thttp://virel-ipc.localhost/" + std::string(kWindows) +
                     "\t{}\tOrigin: http://virel.localhost\tVirel-Invoke-Key: {key}");
    events.push_back("window-close\t2");
    events.push_back("settle");
    events.push_back("close");
    const RegisteredRuntime registered;
    const RecorderFor http(L"http"), https(L"https"), own(L"virel-test");
    run_ = new ClientRun(run_with_standin(events));
    // The system starts the recorder on its own; give it time to write.
    for (int i = 0; i < 100 && opened().size() < 4; ++i) Sleep(100);
    Sleep(300);
  }
  static void TearDownTestSuite() {
    delete run_;
    fs::remove(*opened_log_);
    delete opened_log_;
    remove_data_folder();
  }
  static std::multiset<std::string> opened() {
    std::multiset<std::string> lines;
    std::istringstream in(file_text(*opened_log_));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.insert(line);
    }
    return lines;
  }
  static ClientRun* run_;
  static fs::path* opened_log_;
};
ClientRun* NewWindows::run_ = nullptr;
fs::path* NewWindows::opened_log_ = nullptr;

TEST_F(NewWindows, EachRequestGoesWhereItBelongs) {
  EXPECT_EQ(run_->exit_code, 0u) << run_->standard_error;
  int number = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_after(run_->log, "new-window " + std::to_string(++number) + " handled "),
              std::vector<std::string>{c.outcome.substr(std::string("handled ").size())});
  }
  std::multiset<std::string> expected;
  for (const Case& c : cases()) {
    if (c.opened_outside) expected.insert(c.uri);
  }
  EXPECT_EQ(opened(), expected);
}

TEST_F(NewWindows, ASameOriginPopupIsASecondWindowOfItsOwnThatTheEngineFills) {
  // Made in the opener's environment (one environment in the log), with a controller of its own,
  // the bridge, and no navigation of ours: the engine loads the page into it.
  EXPECT_EQ(lines_after(run_->log, "environment ").size(), 1u);
  EXPECT_EQ(lines_after(run_->log, "controller for a window ").size(), 2u);
  EXPECT_EQ(lines_after(run_->log, "script ").size(), 2u);
  EXPECT_TRUE(has(run_->log, "webview 2 loads https://virel.tarvelin.cn/help"));
  EXPECT_TRUE(has(run_->log, "webview 2 listens for window-close requests"));
  // The main window is never navigated away: its start page is its one navigation.
  EXPECT_EQ(lines_after(run_->log, "navigate "), std::vector<std::string>{"https://virel.tarvelin.cn/index.html"});
  // The shell knows it under a label of its own.
  const std::vector<std::string> response = lines_after(run_->log, "response 1 ");
  ASSERT_FALSE(response.empty());
  EXPECT_EQ(response.front(), "status 200");
  EXPECT_TRUE(has(response, "body " + test::hex("[\"main\",\"popup-1\"]"))) << ::testing::PrintToString(response);
}

// The engine replaces a handed-over web view's contents and what filtered its requests: the popup
// serves the client's hosts only from then on, so its local page and its commands are answered by
// the client, and nothing of them goes to the network.
TEST_F(NewWindows, APopupServesTheClientsHostsOnceTheEngineHasIt) {
  const auto replaced = std::find(run_->log.begin(), run_->log.end(), "webview 2 contents replaced, filters dropped 0");
  ASSERT_NE(replaced, run_->log.end()) << "filters were added before put_NewWindow";
  EXPECT_EQ(std::count_if(replaced, run_->log.end(), [](const std::string& line) { return line.starts_with("filter "); }),
            2);
  EXPECT_EQ(lines_after(run_->log, "response 2 ").front(), "status 200");
  const std::vector<std::string> command = lines_after(run_->log, "response 3 ");
  ASSERT_FALSE(command.empty());
  EXPECT_NE(command.front(), "none");
  const auto body = std::find_if(command.begin(), command.end(), [](const std::string& l) { return l.starts_with("body "); });
  ASSERT_NE(body, command.end());
  EXPECT_NE(body->find(test::hex("not allowed by ACL")), std::string::npos) << ::testing::PrintToString(command);
}

TEST_F(NewWindows, ThePopupClosesWhenItsPageAsks) {
  const auto asked = std::find(run_->log.begin(), run_->log.end(), "webview 2 asks to close");
  ASSERT_NE(asked, run_->log.end());
  EXPECT_NE(std::find(asked, run_->log.end(), "webview 2 closed"), run_->log.end());
  EXPECT_EQ(std::find(asked, run_->log.end(), "webview 1 closed"), std::prev(run_->log.end(), 1))
      << "main goes on until its close button, last";
}

// One press opens one window however often the page asks, an opener has a few popups open at
// most, and a popup shows the size it asked for and its page's title with its origin.
TEST(NewWindowBounds, OneWindowPerPressAFewInAllAtTheirSizeAndTitled) {
  std::vector<std::string> events{kClick};
  for (int i = 0; i < 3; ++i) events.push_back(new_window("https://virel.tarvelin.cn/bomb", true));
  for (int i = 0; i < 4; ++i) {
    events.push_back(kClick);
    events.push_back(new_window("https://virel.tarvelin.cn/notes", true) +
                     "\thttps://virel.tarvelin.cn/index.html\t1100\t700");
  }
  events.push_back("settle");
  events.push_back("title\t2\tSpeaker notes");
  for (int n = 2; n <= 5; ++n) events.push_back("window-close\t" + std::to_string(n));
  events.push_back("settle");
  events.push_back("close");
  const RegisteredRuntime registered;
  const ClientRun run = run_with_standin(events);
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  const std::vector<std::string> expected{
      "handled 0 window webview 2 deferral completed", "handled 1 window none deferral none",
      "handled 1 window none deferral none",           "handled 0 window webview 3 deferral completed",
      "handled 0 window webview 4 deferral completed", "handled 0 window webview 5 deferral completed",
      "handled 1 window none deferral none"};
  for (std::size_t n = 1; n <= expected.size(); ++n) {
    EXPECT_EQ(lines_after(run.log, "new-window " + std::to_string(n) + " handled "),
              std::vector<std::string>{expected[n - 1].substr(std::string("handled ").size())})
        << n;
  }
  EXPECT_TRUE(has(run.log, "webview 2 window title Speaker notes — https://virel.tarvelin.cn"));
  EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "bounds 0 0 1100 700 client 1100 700"), 3);
  remove_data_folder();
}

// The main page's guard, on the engine's own gesture flag on the main frame's navigation and the
// Referer among its request headers; and a popup that keeps to its origin.
TEST(TopNavigation, AFrameMovesThePageOnlyWithAGestureAndAPopupKeepsToItsOrigin) {
  const std::vector<std::string> events{
      "navigation-by\t1\thttps://evil.example/unasked\t0\tReferer: https://video.example/embed",
      "navigation-by\t1\thttps://virel.tarvelin.cn/lesson/2\t0\tReferer: https://virel.tarvelin.cn/index.html",
      "navigation-by\t1\thttps://virel.tarvelin.cn/lesson/3\t0\tReferer: https://video.example/embed",
      kClick,
      new_window("https://virel.tarvelin.cn/notes"),
      "settle",
      "navigation-by\t2\thttps://example.com/away\t0\tReferer: https://virel.tarvelin.cn/notes",
      "wait\t300",  // the system's open action runs from the client's loop
      "navigation-by\t2\thttps://virel.tarvelin.cn/notes/2\t0\tReferer: https://virel.tarvelin.cn/notes",
      kClick,
      "navigation-by\t1\thttps://evil.example/asked\t1\tReferer: https://video.example/embed",
      "window-close\t2",
      "settle",
      "close",
  };
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const fs::path opened_log = fs::path(temp) / L"virel-opened-by-popup.txt";
  fs::remove(opened_log);
  SetEnvironmentVariableW(L"VIREL_TEST_OPENED_LOG", opened_log.c_str());
  const RegisteredRuntime registered;
  const RecorderFor http(L"http"), https(L"https");
  const ClientRun run = run_with_standin(events);
  for (int i = 0; i < 100 && file_text(opened_log).empty(); ++i) Sleep(100);
  EXPECT_EQ(file_text(opened_log).substr(0, file_text(opened_log).find_first_of("\r\n")), "https://example.com/away")
      << run.standard_error;
  fs::remove(opened_log);
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  for (const auto& [line, cancelled] : std::vector<std::pair<std::string, bool>>{
           {"webview 1 navigation https://evil.example/unasked", true},
           {"webview 1 navigation https://virel.tarvelin.cn/lesson/2", false},
           {"webview 1 navigation https://virel.tarvelin.cn/lesson/3", true},
           {"webview 2 navigation https://example.com/away", true},
           {"webview 2 navigation https://virel.tarvelin.cn/notes/2", false},
           {"webview 1 navigation https://evil.example/asked", false}}) {
    EXPECT_TRUE(has(run.log, line + (cancelled ? " cancelled" : " started"))) << line;
  }
  EXPECT_NE(run.standard_error.find("https://video.example/embed may not replace the main window's page with "
                                    "https://evil.example/unasked"),
            std::string::npos)
      << run.standard_error;
  const auto kept = std::find(run.log.begin(), run.log.end(), "webview 2 asks to close");
  EXPECT_EQ(std::find(run.log.begin(), kept, "webview 2 closed"), kept) << "the popup keeps the page it shows";
  remove_data_folder();
}

// A private window's engine profile keeps nothing: its controller, and its popup's, are InPrivate;
// a runtime without that mode opens no window rather than one that keeps what it should not.
TEST(PrivateWindow, ItsControllersAreInPrivateOrItDoesNotOpen) {
  const RegisteredRuntime registered;
  const ClientRun run = run_with_standin({kClick, new_window("https://virel.tarvelin.cn/notes"), "settle", "window-close\t2", "settle", "close"},
                                         L"", L"", VIREL_INCOGNITO_CLIENT_PATH);
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(lines_after(run.log, "controller options "), (std::vector<std::string>{"private 1", "private 1"}));
  EXPECT_EQ(lines_after(run.log, "controller for a window ").size(), 2u);

  const ClientRun refused = run_with_standin({}, L"without-private-mode", L"", VIREL_INCOGNITO_CLIENT_PATH);
  EXPECT_EQ(refused.exit_code, 101u);
  EXPECT_NE(refused.standard_error.find("cannot open a private window (incognito)"), std::string::npos)
      << refused.standard_error;
  EXPECT_TRUE(lines_after(refused.log, "controller for a window ").empty());
  remove_data_folder();
}

// The main window's page closing its window (where the engine lets it) ends the client with 0,
// without the close button.
TEST(MainWindowClose, ThePageClosingMainEndsTheClientWithZero) {
  const RegisteredRuntime registered;
  const ClientRun run = run_with_standin({"window-close\t1"});
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_TRUE(has(run.log, "webview 1 asks to close"));
  EXPECT_TRUE(has(run.log, "webview 1 closed"));
  remove_data_folder();
}

}  // namespace
}  // namespace virel::win32
