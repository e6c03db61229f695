// The engine's contracts that the stand-in runtime models as the engine has them (each with its
// source in standin_runtime.cpp), in the real virel.exe under wine: a page's commands under the
// engine's CORS rules (preflight first, our responses checked), a POST handed over without its
// body, every request for our hosts answered, a service worker's request raised on every web view
// of the profile, the bridge in place before the start page opens, the web view closed before its
// window, arguments that Windows adds, and the window's placement at 150 %.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "standin_client.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

using namespace test::standin;

constexpr const char* kLocal = "http://virel.localhost";
constexpr const char* kStart = "https://virel.tarvelin.cn";
const std::string kVersion = "http://virel-ipc.localhost/plugin%3Aapp%7Cversion";

// A page's fetch of `url`, as the stand-in runs it: "fetch <page origin> <method> <url> <body> <headers>...".
std::string fetch(const std::string& origin, const std::string& method, const std::string& url, const std::string& body,
                  const std::vector<std::string>& headers = {}) {
  std::string line = "fetch\t" + origin + "\t" + method + "\t" + url + "\t" + body;
  for (const std::string& header : headers) line += "\t" + header;
  return line;
}

std::string json(const std::string& text) { return test::hex("\"" + text + "\""); }

// What the page gets of each fetch, in order: "preflight passed|failed", "answered <status> <hex>",
// "failed the CORS check".
std::vector<std::string> outcome_of(const ClientRun& run, int fetch_number) {
  return lines_after(run.log, "fetch " + std::to_string(fetch_number) + " ");
}

struct FetchCase {
  const char* what;
  std::string event;
  std::vector<std::string> page_gets;
};

std::vector<FetchCase> fetch_cases() {
  const std::string key = "Virel-Invoke-Key: {key}";
  const std::string acl = "Command plugin:app|version not allowed by ACL";
  return {
      {"a local page's command: its preflight, then its POST", fetch(kLocal, "POST", kVersion, "{}", {key}),
       {"preflight passed", "answered 200 " + json("1.0.0")}},
      {"the remote start page's command is refused, readably, after its preflight",
       fetch(kStart, "POST", kVersion, "{}", {key}), {"preflight passed", "answered 400 " + json(acl)}},
      {"a remote frame's command", fetch("https://frame.example", "POST", kVersion, "{}", {key}),
       {"preflight passed", "answered 400 " + json(acl)}},
      {"an opaque origin's command", fetch("null", "POST", kVersion, "{}", {key}),
       {"preflight passed", "answered 400 " + json("Origin header is not a valid URL")}},
      {"another key: the preflight passes, the answer is no page's to read",
       fetch(kLocal, "POST", kVersion, "{}", {"Virel-Invoke-Key: 00000000000000000000000000000000"}),
       {"preflight passed", "failed the CORS check"}},
      {"a preflight asking for another header as well", fetch(kLocal, "POST", kVersion, "{}", {key, "X-Other: 1"}),
       {"preflight failed"}},
      {"a command sent with PUT", fetch(kLocal, "PUT", kVersion, "{}", {key}), {"preflight failed"}},
      {"the start page reads a local asset without a preflight", fetch(kStart, "GET", "http://virel.localhost/x", ""),
       {"answered 200 " + test::hex(file_text(VIREL_UI_INDEX_PATH))}},
  };
}

// One row of the access rules, sent once as a request (through its preflight) and once as a web
// message from a document of that origin, in the main frame or in a frame of its own.
struct AclCase {
  const char* what;
  std::string origin;
  std::string source;  // the sending document
  std::string from;    // "main", or the frame's name
  std::string key;
  int status;          // 0: no answer at all
  std::string body;    // JSON text
};

std::vector<AclCase> acl_cases() {
  const std::string acl = "\"Command plugin:app|version not allowed by ACL\"";
  return {
      {"a local page", kLocal, "http://virel.localhost/index.html", "main", "{key}", 200, "\"1.0.0\""},
      {"the remote start page", kStart, "https://virel.tarvelin.cn/index.html", "main", "{key}", 400, acl},
      {"a remote frame, judged by its own origin", "https://frame.example", "https://frame.example/embed", "frame-1",
       "{key}", 400, acl},
      {"a local frame of the remote page", kLocal, "http://virel.localhost/frame.html", "frame-2", "{key}", 200,
       "\"1.0.0\""},
      {"an opaque document", "null", "about:blank", "frame-1", "{key}", 400, "\"Origin header is not a valid URL\""},
      {"a local frame inside the remote frame", kLocal, "http://virel.localhost/inner.html", "frame-3", "{key}", 200,
       "\"1.0.0\""},
      {"another key", kLocal, "http://virel.localhost/index.html", "main", "00000000000000000000000000000000", 0, ""},
  };
}

std::string command_message(int id, const std::string& key) {
  return R"({"virel":"invoke","id":)" + std::to_string(id) + R"(,"path":"plugin%3Aapp%7Cversion","key":")" + key +
         R"(","body":"{}"})";
}

// The answer as the host posts it back, JSON text in a JSON string.
std::string answer_message(int id, int status, const std::string& body) {
  std::string quoted;
  for (char c : body) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
  return R"({"virel":"answer","id":)" + std::to_string(id) + R"(,"status":)" + std::to_string(status) +
         R"(,"type":"application/json","body":")" + quoted + R"("})";
}

class EngineRequests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<std::string> events;
    for (const FetchCase& c : fetch_cases()) events.push_back(c.event);
    for (const AclCase& c : acl_cases()) {
      events.push_back(fetch(c.origin, "POST", kVersion, "{}", {"Virel-Invoke-Key: " + c.key}));
    }
    events.push_back("frame-created\tframe-1");
    events.push_back("frame-created\tframe-2");
    events.push_back("frame-created\tframe-3\tframe-1");
    int id = 0;
    for (const AclCase& c : acl_cases()) events.push_back("web-message\t" + c.from + "\t" + c.source + "\t" + command_message(++id, c.key));
    // Messages of other scripts: no string, or not the bridge's.
    events.push_back("web-message\tmain\thttp://virel.localhost/index.html\t-");
    events.push_back("web-message\tmain\thttp://virel.localhost/index.html\t{\"hello\":1}");
    // Our hosts at a port the address parser refuses, and at another port: answered all the same.
    events.push_back(request("GET", "http://virel-ipc.localhost:99999/x"));
    events.push_back(request("GET", "http://VIREL.localhost:8080/"));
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
ClientRun* EngineRequests::run_ = nullptr;

TEST_F(EngineRequests, CommandsPassTheEnginesCorsRulesAndRefusalsReachThePage) {
  EXPECT_EQ(run_->exit_code, 0u) << run_->standard_error;
  int number = 0;
  for (const FetchCase& c : fetch_cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome_of(*run_, ++number), c.page_gets);
  }
}

TEST_F(EngineRequests, TheAccessRulesAreTheSameOverRequestsAndWebMessages) {
  int fetch_number = static_cast<int>(fetch_cases().size());
  int id = 0;
  for (const AclCase& c : acl_cases()) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> fetched = outcome_of(*run_, ++fetch_number);
    const std::string prefix = (c.from == "main" ? "webview 1" : "frame " + c.from) + " message ";
    const std::string answer_prefix = R"({"virel":"answer","id":)" + std::to_string(++id) + ",";
    std::vector<std::string> answers;
    for (const std::string& line : lines_after(run_->log, prefix)) {
      if (line.starts_with(answer_prefix)) answers.push_back(line);
    }
    if (c.status == 0) {
      EXPECT_EQ(fetched, (std::vector<std::string>{"preflight passed", "failed the CORS check"}));
      EXPECT_TRUE(answers.empty()) << ::testing::PrintToString(answers);
      continue;
    }
    EXPECT_EQ(fetched, (std::vector<std::string>{"preflight passed", "answered " + std::to_string(c.status) + " " +
                                                                          test::hex(c.body)}));
    EXPECT_EQ(answers, std::vector<std::string>{answer_message(id, c.status, c.body)});
  }
  // The frames' answers go to the frames, and messages that are not the bridge's get none.
  EXPECT_TRUE(has(run_->log, "frame frame-1 listens for web messages"));
  EXPECT_EQ(lines_after(run_->log, "webview 1 message ").size(), 2u) << "the two rows of the main frame that are answered";
}

TEST_F(EngineRequests, EveryRequestForOurHostsIsAnswered) {
  for (const std::string& url : {"http://virel-ipc.localhost:99999/x", "http://VIREL.localhost:8080/"}) {
    SCOPED_TRACE(url);
    const auto raised = std::find_if(run_->log.begin(), run_->log.end(), [&](const std::string& line) {
      return line.starts_with("request ") && line.ends_with(" GET " + url);
    });
    ASSERT_NE(raised, run_->log.end());
    const std::string number = raised->substr(8, raised->find(' ', 8) - 8);
    EXPECT_EQ(lines_after(run_->log, "response " + number + " ").front(), "status 404");
  }
  for (const std::string& line : run_->log) EXPECT_FALSE(line.starts_with("response ") && line.ends_with(" none")) << line;
}

// The main window's start page opens only once the engine has the bridge in place, and its web view
// is closed while its window still exists.
TEST_F(EngineRequests, TheStartPageOpensAfterTheBridgeAndTheWebViewClosesBeforeItsWindow) {
  const auto bridged = std::find(run_->log.begin(), run_->log.end(), "webview 1 bridge in place");
  const auto navigated = std::find(run_->log.begin(), run_->log.end(), "navigate https://virel.tarvelin.cn/index.html");
  ASSERT_NE(bridged, run_->log.end());
  ASSERT_NE(navigated, run_->log.end());
  EXPECT_LT(bridged - run_->log.begin(), navigated - run_->log.begin());
  EXPECT_FALSE(has(run_->log, "webview 1 loads a document without the bridge"));
  EXPECT_TRUE(has(run_->log, "close while its window exists"));
  EXPECT_FALSE(has(run_->log, "close after its window was destroyed"));
  EXPECT_TRUE(lines_after(run_->log, "call after close: ").empty()) << ::testing::PrintToString(run_->log);
}

// An engine that hands a cross-origin POST over without its body (switched on in the stand-in):
// the command is refused with its reason, never run with {}.
TEST(EngineRequestsWithoutBodies, ACommandWhoseBodyWasLostIsRefused) {
  const RegisteredRuntime registered;
  const ClientRun run = run_with_standin({fetch(kLocal, "POST", kVersion, "{}", {"Virel-Invoke-Key: {key}"}), "close"},
                                         L"posts-without-content");
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(outcome_of(run, 1),
            (std::vector<std::string>{"preflight passed",
                                      "answered 400 " + json("the arguments of plugin:app|version did not arrive: the "
                                                             "web engine delivered the request without its body")}));
  remove_data_folder();
}

// With a popup open, a service worker's request is raised on every web view that asks for worker
// requests: only the profile's first web view does, so it is answered once, by the main window.
TEST(EngineRequestsOfWorkers, AWorkersRequestIsAnsweredOnce) {
  const RegisteredRuntime registered;
  const ClientRun run = run_with_standin({"click\t200\t200", "new-window\thttps://virel.tarvelin.cn/help\t1", "settle",
                                          "worker-request\tGET\thttp://virel.localhost/worker.js", "window-close\t2",
                                          "settle", "close"});
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  std::vector<std::string> raised;
  for (const std::string& line : run.log) {
    if (line.starts_with("request ") && line.find(" service-worker ") != std::string::npos) raised.push_back(line);
  }
  ASSERT_EQ(raised.size(), 1u) << ::testing::PrintToString(raised);
  EXPECT_NE(raised[0].find(" webview 1 service-worker GET http://virel.localhost/worker.js"), std::string::npos);
  EXPECT_TRUE(has(run.log, "webview 2 filter http://virel.localhost/* kinds 1")) << "the popup asks for documents only";
  remove_data_folder();
}

// When the web view that answers the workers goes, the next of the profile takes them over: a
// worker's request after the main window closed is still answered, once, by the popup.
TEST(EngineRequestsOfWorkers, TheNextWebViewTakesOverTheWorkers) {
  const RegisteredRuntime registered;
  const ClientRun run = run_with_standin({"click\t200\t200", "new-window\thttps://virel.tarvelin.cn/help\t1", "settle", "close", "settle",
                                          "worker-request\tGET\thttp://virel.localhost/worker.js", "window-close\t2",
                                          "settle"});
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  std::vector<std::string> raised;
  for (const std::string& line : run.log) {
    if (line.starts_with("request ") && line.find(" service-worker ") != std::string::npos) raised.push_back(line);
  }
  ASSERT_EQ(raised.size(), 1u) << ::testing::PrintToString(run.log);
  EXPECT_NE(raised[0].find(" webview 2 service-worker GET http://virel.localhost/worker.js"), std::string::npos);
  EXPECT_TRUE(has(run.log, "webview 2 filter http://virel.localhost/* kinds 6")) << "service and shared workers";
  const std::vector<std::string> answered = lines_after(run.log, "response " + raised[0].substr(8, raised[0].find(' ', 8) - 8) + " ");
  ASSERT_FALSE(answered.empty());
  EXPECT_EQ(answered.front(), "status 200");
  remove_data_folder();
}

// Windows starts programs with arguments of its own: the client ignores those it does not know.
TEST(Arguments, UnknownOnesAreIgnoredOnWindows) {
  const RegisteredRuntime registered;
  for (const wchar_t* arguments : {L"foo", L"/prefetch:1", L"--help --forget-permissions"}) {
    SCOPED_TRACE(to_utf8(arguments));
    const ClientRun run = run_with_standin({"close"}, L"", arguments);
    EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(lines_after(run.log, "navigate ").size(), 1u);
  }
  remove_data_folder();
}

// The system DPI of the prefix for as long as this lives (wine reads it when a process starts).
class SystemDpi {
 public:
  explicit SystemDpi(DWORD dpi) {
    DWORD size = sizeof previous_;
    had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &previous_, &size) ==
           ERROR_SUCCESS;
    set(dpi);
  }
  ~SystemDpi() {
    if (had_) {
      set(previous_);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
    }
  }
  SystemDpi(const SystemDpi&) = delete;
  SystemDpi& operator=(const SystemDpi&) = delete;

 private:
  static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
  static void set(DWORD dpi) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
  }
  DWORD previous_ = 96;
  bool had_ = false;
};

// At 150 % (144 dpi) on the tests' 1920 x 1080 screen, the main window of 1280 x 820 (1920 x 1230
// physical pixels and its frame) is larger than the work area: it keeps its size, centred, and
// overhangs both sides by the same amount instead of being shrunk to the screen.
TEST(Placement, AtOneAndAHalfTheWindowOverhangsTheWorkAreaCentred) {
  const RegisteredRuntime registered;
  const SystemDpi dpi(144);
  const ClientRun run = run_with_standin({"close"});
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  const std::vector<std::string> placed = lines_after(run.log, "window ");
  ASSERT_EQ(placed.size(), 1u) << ::testing::PrintToString(run.log);
  std::istringstream in(placed[0]);
  long left, top, width, height, work_left, work_top, work_width, work_height;
  std::string word;
  in >> left >> top >> width >> height >> word >> work_left >> work_top >> work_width >> work_height;
  ASSERT_EQ(word, "work") << placed[0];
  ASSERT_EQ(work_width, 1920) << placed[0];
  EXPECT_GT(width, work_width) << placed[0];
  EXPECT_GT(height, 1230) << placed[0];
  const long left_overhang = work_left - left;
  const long right_overhang = left + width - (work_left + work_width);
  EXPECT_GT(left_overhang, 0) << placed[0];
  EXPECT_LE(std::abs(left_overhang - right_overhang), 1) << placed[0];
  EXPECT_TRUE(has(run.log, "bounds 0 0 1920 1230 client 1920 1230")) << ::testing::PrintToString(lines_after(run.log, "bounds "));
  remove_data_folder();
}

}  // namespace
}  // namespace virel::win32
