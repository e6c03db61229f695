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

std::string new_window(const std::string& uri, bool user = true) {
  return "new-window\t" + uri + "\t" + (user ? "1" : "0");
}

constexpr const char* kWindows = "plugin%3Awindow%7Cget_all_windows";

struct Case {
  const char* name;
  std::string uri;
  bool user;
  std::string outcome;  // what the stand-in logs of the request
  bool opened_outside;  // the recorder gets the address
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
    for (const Case& c : cases()) events.push_back(new_window(c.uri, c.user));
    events.push_back("settle");
    // The windows while the popup is open, asked by a local page of main.
    events.push_back(request("POST", std::string("http://virel-ipc.localhost/") + kWindows, "{}",
                             {"Origin: http://virel.localhost", "Virel-Invoke-Key: {key}"}));
    events.push_back("window-close\t2");
    events.push_back("settle");
    events.push_back("close");
    const RegisteredRuntime registered;
    const RecorderFor http(L"http"), https(L"https"), own(L"virel-test");
    run_ = new ClientRun(run_with_standin(events));
    // The system starts the recorder on its own; give it time to write.
    for (int i = 0; i < 100 && opened().size() < 3; ++i) Sleep(100);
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

TEST_F(NewWindows, ThePopupClosesWhenItsPageAsks) {
  const auto asked = std::find(run_->log.begin(), run_->log.end(), "webview 2 asks to close");
  ASSERT_NE(asked, run_->log.end());
  EXPECT_NE(std::find(asked, run_->log.end(), "webview 2 closed"), run_->log.end());
  EXPECT_EQ(std::find(asked, run_->log.end(), "webview 1 closed"), std::prev(run_->log.end(), 1))
      << "main goes on until its close button, last";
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
