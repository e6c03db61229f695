// Permission requests in the real virel.exe under wine, against the stand-in runtime: the stand-in
// raises the engine's PermissionRequested and ScreenCaptureStarting events and logs the final state
// (or whether the capture was cancelled) and the deferral; the client's native question is answered
// from here (dialog_answerer.h), and the decisions file in the data folder is read back. The engine
// itself cannot run here: what a page would then get is the outcome the stand-in logs.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialog_answerer.h"
#include "standin_client.h"
#include "win32/platform_win32.h"

namespace virel::win32 {
namespace {

using namespace test::standin;
using test::DialogAnswerer;
using test::DialogReply;
using test::Reply;

const std::vector<std::wstring> kTitles = {L"Permission request", L"\u6743\u9650\u8bf7\u6c42"};
const DialogReply kAllow{Reply::press, {L"Allow", L"\u5141\u8bb8"}};
const DialogReply kDeny{Reply::press, {L"Deny", L"\u62d2\u7edd"}};
const DialogReply kDismiss{Reply::dismiss, {}};
const DialogReply kCloseWindow{Reply::close_owner, {}};
const DialogReply kEndSession{Reply::end_session, {}};

constexpr const char* kSite = "https://virel.tarvelin.cn";

std::string permission(const std::string& kind, const std::string& uri, bool user = true) {
  return "permission\t" + kind + "\t" + uri + "\t" + (user ? "1" : "0");
}
std::string screen_capture(const std::string& frame_uri) { return "screen-capture\t" + frame_uri; }

fs::path data_folder() { return *local_app_data_folder() / L"cn.tarvelin.virel"; }
fs::path decisions_file() { return data_folder() / L"permissions.json"; }

struct Launch {
  ClientRun run;
  std::vector<test::SeenDialog> dialogs;
};

// One launch of the client with `events` (and a close at the end), answering its questions with
// `replies` in order.
Launch launch(std::vector<std::string> events, std::vector<DialogReply> replies, const std::wstring& arguments = L"",
              const wchar_t* runtime = L"") {
  events.push_back("settle");
  events.push_back("close");
  const RegisteredRuntime registered;
  DialogAnswerer answerer(kTitles, std::move(replies));
  Launch launched;
  launched.run = run_with_standin(events, runtime, arguments);
  launched.dialogs = answerer.finish();
  return launched;
}

// The final line the stand-in logged for request `number`: "state allow deferral none" ...
std::string outcome(const ClientRun& run, int number, const std::string& event = "permission",
                    const std::string& field = "state") {
  std::vector<std::string> lines = lines_after(run.log, event + " " + std::to_string(number) + " " + field + " ");
  return lines.size() == 1 ? lines[0] : "(" + std::to_string(lines.size()) + " outcomes)";
}
// For screen capture `number`: "0 handled 0 deferral completed" (not cancelled), "1 handled ..." ...
std::string capture_outcome(const ClientRun& run, int number) { return outcome(run, number, "screen-capture", "cancel"); }

bool names_screen_sharing(const test::SeenDialog& dialog) {
  return dialog.text.find("share your screen") != std::string::npos ||
         dialog.text.find("\u5171\u4eab\u60a8\u7684\u5c4f\u5e55") != std::string::npos;
}

// A first launch asks and remembers; a second launch with the same data folder asks nothing.
class Permissions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    remove_data_folder();
    const std::string site(kSite);
    std::vector<std::string> first = {
        permission("camera", site + "/lesson/1"),                // 1: asked, allowed
        "settle",
        permission("microphone", site + "/lesson/1", false),     // 2: asked, denied
        "settle",
        permission("camera", "http://example.com/"),             // 3: not a secure origin
        permission("other-sensors", site + "/"),                 // 4: a kind the client does not know
        permission("camera", site + "/elsewhere"),               // 5: remembered for the origin
        permission("camera", "http://virel.localhost/index.html"),  // 6: the asset origin is asked
        "settle",
    };
    // 7 to 12 at once: the first is asked, four wait for the answer, the last is refused.
    for (int i = 0; i < 6; ++i) first.push_back(permission("geolocation", site + "/map"));
    first_ = new Launch(launch(first, {kAllow, kDeny, kDeny, kAllow}));
    first_file_ = new std::string(file_text(decisions_file()));
    second_ = new Launch(launch({permission("camera", site + "/"), permission("microphone", site + "/"),
                                 permission("geolocation", site + "/"),
                                 permission("camera", "http://virel.localhost/")},
                                {}));
  }
  static void TearDownTestSuite() {
    delete first_;
    delete first_file_;
    delete second_;
    remove_data_folder();
  }
  static Launch* first_;
  static std::string* first_file_;
  static Launch* second_;
};
Launch* Permissions::first_ = nullptr;
std::string* Permissions::first_file_ = nullptr;
Launch* Permissions::second_ = nullptr;

TEST_F(Permissions, EachRequestEndsInTheRightState) {
  EXPECT_EQ(first_->run.exit_code, 0u) << first_->run.standard_error;
  const std::pair<int, const char*> cases[] = {
      {1, "allow deferral completed"}, {2, "deny deferral completed"}, {3, "deny deferral none"},
      {4, "deny deferral none"},       {5, "allow deferral none"},     {6, "deny deferral completed"},
      {7, "allow deferral completed"}, {8, "allow deferral completed"}, {9, "allow deferral completed"},
      {10, "allow deferral completed"}, {11, "allow deferral completed"}, {12, "deny deferral none"},
  };
  for (const auto& [number, expected] : cases) EXPECT_EQ(outcome(first_->run, number), expected) << "request " << number;
  // The engine remembers nothing of its own: the file is the only memory.
  for (int number = 1; number <= 12; ++number) {
    EXPECT_TRUE(has(first_->run.log, "permission " + std::to_string(number) + " saves-in-profile 0")) << number;
  }
}

TEST_F(Permissions, TheQuestionNamesTheSiteAndWhatItWants) {
  ASSERT_EQ(first_->dialogs.size(), 4u);
  const std::pair<const char*, std::vector<std::string>> expected[] = {
      {"virel.tarvelin.cn", {"camera", "\u6444\u50cf\u5934"}},
      {"virel.tarvelin.cn", {"microphone", "\u9ea6\u514b\u98ce"}},
      {"http://virel.localhost", {"camera", "\u6444\u50cf\u5934"}},
      {"virel.tarvelin.cn", {"location", "\u4f4d\u7f6e"}},
  };
  for (std::size_t i = 0; i < first_->dialogs.size(); ++i) {
    const test::SeenDialog& dialog = first_->dialogs[i];
    SCOPED_TRACE(dialog.text);
    EXPECT_TRUE(dialog.answered);
    EXPECT_NE(dialog.text.find(expected[i].first), std::string::npos);
    const bool names_it = dialog.text.find(expected[i].second[0]) != std::string::npos ||
                          dialog.text.find(expected[i].second[1]) != std::string::npos;
    EXPECT_TRUE(names_it);
  }
}

TEST_F(Permissions, AnswersAreRememberedPerOriginAndKindInTheSharedFormat) {
  EXPECT_EQ(*first_file_,
            "{\"version\":1,\"origins\":{\"http://virel.localhost\":{\"camera\":\"deny\"},"
            "\"https://virel.tarvelin.cn\":{\"camera\":\"allow\",\"microphone\":\"deny\",\"geolocation\":\"allow\"}}}\n");
  // Written in one step: no temporary file is left beside it.
  for (const auto& entry : fs::directory_iterator(data_folder())) {
    EXPECT_EQ(entry.path().filename().wstring().find(L"permissions.json.new"), std::wstring::npos);
  }
}

TEST_F(Permissions, ASecondLaunchAsksNothingAndGetsTheRememberedAnswers) {
  EXPECT_EQ(second_->run.exit_code, 0u) << second_->run.standard_error;
  EXPECT_TRUE(second_->dialogs.empty());
  EXPECT_EQ(outcome(second_->run, 1), "allow deferral none");
  EXPECT_EQ(outcome(second_->run, 2), "deny deferral none");
  EXPECT_EQ(outcome(second_->run, 3), "allow deferral none");
  EXPECT_EQ(outcome(second_->run, 4), "deny deferral none");
}

// A frame is judged by its own origin, which the engine gives as the request's Uri: the page's answer
// is not the frame's, the question names the frame's site, and its answer is remembered for it alone.
TEST(PermissionsOfAFrame, AreJudgedAndAskedByTheFramesOrigin) {
  remove_data_folder();
  fs::create_directories(data_folder());
  std::ofstream(decisions_file(), std::ios::binary)
      << "{\"version\":1,\"origins\":{\"https://virel.tarvelin.cn\":{\"camera\":\"allow\"}}}\n";
  const Launch launched = launch({permission("camera", kSite),                   // 1: the page, remembered
                                  permission("camera", "https://embed.example"),  // 2: its frame, asked
                                  "settle",
                                  permission("camera", "https://embed.example")},  // 3: remembered for it
                                 {kDeny});
  EXPECT_EQ(launched.run.exit_code, 0u) << launched.run.standard_error;
  EXPECT_EQ(outcome(launched.run, 1), "allow deferral none");
  EXPECT_EQ(outcome(launched.run, 2), "deny deferral completed");
  EXPECT_EQ(outcome(launched.run, 3), "deny deferral none");
  ASSERT_EQ(launched.dialogs.size(), 1u);
  EXPECT_NE(launched.dialogs[0].text.find("embed.example"), std::string::npos) << launched.dialogs[0].text;
  EXPECT_EQ(launched.dialogs[0].text.find("virel.tarvelin.cn"), std::string::npos) << launched.dialogs[0].text;
  EXPECT_EQ(file_text(decisions_file()),
            "{\"version\":1,\"origins\":{\"https://embed.example\":{\"camera\":\"deny\"},"
            "\"https://virel.tarvelin.cn\":{\"camera\":\"allow\"}}}\n");
  remove_data_folder();
}

// A damaged file is set aside with one line on standard error, and the person is asked again.
TEST(PermissionsDamagedFile, IsSetAsideAndThePersonAskedAgain) {
  remove_data_folder();
  fs::create_directories(data_folder());
  const std::string damaged = "{\"version\":1,\"origins\":{\"https://virel.tarvelin.cn\":{\"camera\":\"al";
  std::ofstream(decisions_file(), std::ios::binary) << damaged;
  const Launch launched = launch({permission("camera", std::string(kSite) + "/")}, {kAllow});
  EXPECT_EQ(launched.run.exit_code, 0u) << launched.run.standard_error;
  EXPECT_EQ(launched.dialogs.size(), 1u);
  EXPECT_EQ(outcome(launched.run, 1), "allow deferral completed");
  EXPECT_NE(launched.run.standard_error.find("permissions.json: is damaged"), std::string::npos)
      << launched.run.standard_error;
  EXPECT_NE(launched.run.standard_error.find("set aside as"), std::string::npos);
  fs::path aside = decisions_file();
  aside += L".damaged";
  EXPECT_EQ(file_text(aside), damaged);
  EXPECT_EQ(file_text(decisions_file()),
            "{\"version\":1,\"origins\":{\"https://virel.tarvelin.cn\":{\"camera\":\"allow\"}}}\n");
  remove_data_folder();
}

// --forget-permissions deletes the file before the window opens and says so; the person is asked
// again. A question closed without an answer refuses the request and is not remembered.
TEST(PermissionsForgotten, AreAskedAgainAndAnUnansweredQuestionIsNotRemembered) {
  remove_data_folder();
  fs::create_directories(data_folder());
  std::ofstream(decisions_file(), std::ios::binary)
      << "{\"version\":1,\"origins\":{\"https://virel.tarvelin.cn\":{\"camera\":\"allow\"}}}\n";
  const Launch launched =
      launch({permission("camera", std::string(kSite) + "/")}, {kDismiss}, L"--forget-permissions");
  EXPECT_EQ(launched.run.exit_code, 0u) << launched.run.standard_error;
  EXPECT_NE(launched.run.standard_error.find("virel: forgot the answers to permission requests"), std::string::npos)
      << launched.run.standard_error;
  EXPECT_EQ(launched.dialogs.size(), 1u);
  EXPECT_EQ(outcome(launched.run, 1), "deny deferral completed");
  EXPECT_FALSE(fs::exists(decisions_file()));
  remove_data_folder();
}

// The window closing while its question is open, by its close button or as the session ends,
// refuses what was asked and what waits, remembers nothing, and the client ends as usual.
TEST(PermissionsOfAClosingWindow, AreRefusedAndNotRemembered) {
  for (const DialogReply& closing : {kCloseWindow, kEndSession}) {
    SCOPED_TRACE(closing.reply == Reply::end_session ? "the session ends" : "the close button");
    remove_data_folder();
    const std::string site(kSite);
    const Launch launched = launch({permission("camera", site + "/"), permission("microphone", site + "/")},
                                   {closing});
    EXPECT_EQ(launched.run.exit_code, 0u) << launched.run.standard_error;
    ASSERT_EQ(launched.dialogs.size(), 1u);
    EXPECT_TRUE(launched.dialogs[0].answered);
    EXPECT_EQ(outcome(launched.run, 1), "deny deferral completed");
    EXPECT_EQ(outcome(launched.run, 2), "deny deferral completed");
    EXPECT_FALSE(has(launched.run.log, "a deferral was released without being completed"));
    EXPECT_FALSE(fs::exists(decisions_file()));
    remove_data_folder();
  }
}

// Sharing the screen is asked every time and never written down; a refusal cancels the capture
// (the page gets NotAllowedError), an allowed one goes on to the engine's picker. Decided on the
// address of the frame that asks, so an insecure frame inside a secure page is refused unasked.
TEST(ScreenSharing, IsAskedEveryTimeAndNeverRemembered) {
  remove_data_folder();
  const std::string site(kSite);
  const Launch launched = launch(
      {
          screen_capture(site + "/lesson/1"),          // 1: asked, allowed
          "settle",
          screen_capture(site + "/lesson/1"),          // 2: asked again, denied
          "settle",
          screen_capture("http://example.com/embed"),  // 3: not a secure origin: no question
          screen_capture("http://virel.localhost/"),   // 4: the asset origin is asked; closed unanswered
          "settle",
      },
      {kAllow, kDeny, kDismiss});
  EXPECT_EQ(launched.run.exit_code, 0u) << launched.run.standard_error;
  EXPECT_TRUE(has(launched.run.log, "webview 1 listens for screen captures"));
  const std::pair<int, const char*> cases[] = {
      {1, "0 handled 0 deferral completed"},
      {2, "1 handled 0 deferral completed"},
      {3, "1 handled 0 deferral none"},
      {4, "1 handled 0 deferral completed"},
  };
  for (const auto& [number, expected] : cases) EXPECT_EQ(capture_outcome(launched.run, number), expected) << number;
  ASSERT_EQ(launched.dialogs.size(), 3u);
  const char* sites[] = {"virel.tarvelin.cn", "virel.tarvelin.cn", "http://virel.localhost"};
  for (std::size_t i = 0; i < launched.dialogs.size(); ++i) {
    SCOPED_TRACE(launched.dialogs[i].text);
    EXPECT_NE(launched.dialogs[i].text.find(sites[i]), std::string::npos);
    EXPECT_TRUE(names_screen_sharing(launched.dialogs[i]));
  }
  EXPECT_FALSE(fs::exists(decisions_file()));
  remove_data_folder();
}

// A capture asked while a permission question is open waits its turn behind it, deferred; the
// answer about the camera is remembered, the one about the screen is not.
TEST(ScreenSharing, WaitsBehindAnOpenPermissionQuestion) {
  remove_data_folder();
  const std::string site(kSite);
  const Launch launched =
      launch({permission("camera", site + "/"), screen_capture(site + "/"), screen_capture(site + "/")},
             {kAllow, kDeny, kAllow});
  EXPECT_EQ(launched.run.exit_code, 0u) << launched.run.standard_error;
  ASSERT_EQ(launched.dialogs.size(), 3u);
  EXPECT_FALSE(names_screen_sharing(launched.dialogs[0]));
  EXPECT_TRUE(names_screen_sharing(launched.dialogs[1]));
  EXPECT_TRUE(names_screen_sharing(launched.dialogs[2]));
  EXPECT_EQ(outcome(launched.run, 1), "allow deferral completed");
  EXPECT_EQ(capture_outcome(launched.run, 1), "1 handled 0 deferral completed");
  EXPECT_EQ(capture_outcome(launched.run, 2), "0 handled 0 deferral completed");
  EXPECT_EQ(file_text(decisions_file()),
            "{\"version\":1,\"origins\":{\"https://virel.tarvelin.cn\":{\"camera\":\"allow\"}}}\n");
  remove_data_folder();
}

// A runtime that does not report screen captures leaves them to the engine, and says so once.
TEST(ScreenSharing, OnARuntimeWithoutTheEventIsLeftToTheEngine) {
  remove_data_folder();
  const Launch launched = launch({screen_capture(std::string(kSite) + "/")}, {}, L"", L"without-screen-capture");
  EXPECT_EQ(launched.run.exit_code, 0u) << launched.run.standard_error;
  EXPECT_TRUE(launched.dialogs.empty());
  EXPECT_FALSE(has(launched.run.log, "webview 1 listens for screen captures"));
  EXPECT_EQ(capture_outcome(launched.run, 1), "0 handled 0 deferral none");
  const std::string told = "does not report screen sharing";
  const std::size_t first = launched.run.standard_error.find(told);
  EXPECT_NE(first, std::string::npos) << launched.run.standard_error;
  EXPECT_EQ(launched.run.standard_error.find(told, first + 1), std::string::npos);
  remove_data_folder();
}

}  // namespace
}  // namespace virel::win32
