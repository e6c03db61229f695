// Permission requests in the real engine: a page asks for the camera and the microphone (the
// engine's mock devices), the client asks the person in a dialog, which the test answers with the
// keyboard as a person would, and the answer is remembered in the profile for the next launch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/clicking_test.h"

namespace virel::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kMediaPage = R"(
  let state;
  try { state = (await navigator.permissions.query({name: 'camera'})).state; } catch (e) { state = e.name; }
  fetch('/report/state', {method: 'POST', body: state});
  try {
    const stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
    const kinds = stream.getTracks().map(t => t.kind).sort().join(',');
    stream.getTracks().forEach(t => t.stop());
    return 'stream:' + kinds;
  } catch (e) { return e.name; })";

class PermissionsTest : public ClickingTest {
 protected:
  void SetUp() override {
    ClickingTest::SetUp();
    server().serve("/index.html", "text/html", reporting_page("media", kMediaPage));
  }

  std::filesystem::path decisions_file() const { return data_folder() / "permissions.json"; }

  std::unique_ptr<ChildProcess> launch_media(std::vector<std::string> arguments = {},
                                             std::map<std::string, std::string> extra = {}) {
    std::vector<std::string> argv{VIREL_E2E_MEDIA_CLIENT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // An English desktop, unless the test says otherwise: the client speaks Chinese where the
    // locale names no language.
    std::map<std::string, std::string> env = client_env();
    env["LANGUAGE"] = "en_US";
    for (auto& [name, value] : extra) env[name] = value;
    const std::filesystem::path output = home() / ("media-run-" + std::to_string(++runs_));
    std::filesystem::create_directories(output);
    return std::make_unique<ChildProcess>(ChildOptions{argv, env, {}, output.string()});
  }

  // The client's window whose title is `title`, once mapped.
  std::optional<unsigned long> wait_for_window_titled(pid_t pid, const std::string& title) {
    for (int i = 0; i < 300; ++i) {
      for (unsigned long window : x11().windows_of(pid)) {
        if (x11().title_bytes(window) == title) return window;
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }

  // Answers the dialog of one launch and returns what the page got.
  std::string answer_first_launch(const std::string& keys, std::map<std::string, std::string> env = {}) {
    auto client = launch_media({}, std::move(env));
    const auto dialog = wait_for_window_titled(client->pid(), "Permission request");
    if (!dialog) {
      ADD_FAILURE() << "no dialog; " << client->standard_error();
      return {};
    }
    press(*dialog, keys);
    const auto report = server().wait_for_report("media", 30s, ++reports_);
    EXPECT_TRUE(report) << client->standard_error();
    close_client(*client);
    return report.value_or("<no report>");
  }

  // A launch that must ask nothing: the report arrives while the main window is the only one.
  std::string unasked_launch(std::vector<std::string> arguments = {}) {
    auto client = launch_media(std::move(arguments));
    const auto report = server().wait_for_report("media", 30s, ++reports_);
    EXPECT_TRUE(report) << client->standard_error();
    EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u);
    close_client(*client);
    return report.value_or("<no report>");
  }

  void close_client(ChildProcess& client) {
    const auto windows = x11().wait_for_windows(client.pid(), 1, 10s);
    ASSERT_FALSE(windows.empty());
    for (unsigned long window : windows) {
      if (x11().title_bytes(window) != "Permission request") {
        EXPECT_EQ(close_and_wait(client, window), 0);
      }
    }
  }

  std::size_t reports_ = 0;
  int runs_ = 0;
};

TEST_F(PermissionsTest, AnAllowedCameraIsRememberedForTheNextLaunchUntilForgotten) {
  EXPECT_EQ(answer_first_launch("alt+a"), "stream:audio,video");
  const std::string remembered = read_text_file(decisions_file().string());
  EXPECT_THAT(remembered, HasSubstr(R"("http://127.0.0.1:)" + std::to_string(VIREL_E2E_PORT) +
                                    R"(":{"camera":"allow","microphone":"allow"})"));
  EXPECT_EQ(std::filesystem::status(decisions_file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  EXPECT_EQ(unasked_launch(), "stream:audio,video");

  // Forgotten: the switch removes the file, and the page is asked again; refused, it stays refused.
  auto client = launch_media({"--forget-permissions"});
  const auto dialog = wait_for_window_titled(client->pid(), "Permission request");
  ASSERT_TRUE(dialog) << client->standard_error();
  EXPECT_FALSE(std::filesystem::exists(decisions_file()));
  EXPECT_THAT(client->standard_output(), HasSubstr("forgot the answers to permission requests"));
  press(*dialog, "alt+d");
  const auto report = server().wait_for_report("media", 30s, ++reports_);
  EXPECT_EQ(report, "NotAllowedError");
  close_client(*client);
  EXPECT_THAT(read_text_file(decisions_file().string()), HasSubstr(R"({"camera":"deny","microphone":"deny"})"));
  EXPECT_EQ(unasked_launch(), "NotAllowedError");
  // The engine shows a refused camera to the page as "prompt", so that pages cannot tell.
  EXPECT_THAT(server().reports("state"), ElementsAre("prompt", "granted", "prompt", "prompt"));
}

TEST_F(PermissionsTest, TheDialogSpeaksChineseOnAChineseDesktop) {
  auto client = launch_media({}, {{"LANGUAGE", "zh_CN"}});
  const auto dialog = wait_for_window_titled(client->pid(), "权限请求");
  ASSERT_TRUE(dialog) << client->standard_error();
  press(*dialog, "alt+a");
  EXPECT_EQ(server().wait_for_report("media", 30s, ++reports_), "stream:audio,video");
  close_client(*client);
}

TEST_F(PermissionsTest, ADamagedDecisionsFileIsSetAsideAndThePersonAskedAgain) {
  std::filesystem::create_directories(data_folder());
  {
    std::ofstream damaged(decisions_file());
    damaged << R"({"version":1,"origins":{"http://127.0.0.1:)" << VIREL_E2E_PORT << R"(":{"camera":"all)";
  }
  auto client = launch_media();
  const auto dialog = wait_for_window_titled(client->pid(), "Permission request");
  ASSERT_TRUE(dialog) << client->standard_error();
  press(*dialog, "alt+a");
  EXPECT_EQ(server().wait_for_report("media", 30s, ++reports_), "stream:audio,video");
  close_client(*client);
  const std::string error = client->standard_error();
  EXPECT_THAT(error, HasSubstr("permissions.json: is damaged"));
  EXPECT_THAT(error, HasSubstr("set aside as"));
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  EXPECT_TRUE(std::filesystem::exists(decisions_file().string() + ".damaged"));
  EXPECT_THAT(read_text_file(decisions_file().string()), HasSubstr(R"("camera":"allow")"));
}

// A frame of another origin never sees the page's answers. WebKitGTK names no requesting frame: a
// query's origin is the page's whichever frame asks, and a request names only the web view, whose
// address is the page's. So the client judges by the page only what the engine lets no other frame
// ask unless the page delegated it (the camera, with the iframe's `allow`), and answers "prompt" to
// every notifications query, which any frame may make while the engine refuses such a frame's
// request itself (even after a click). The page was allowed the camera and notifications before;
// the frames report what they got, and nothing is asked.
TEST_F(PermissionsTest, AFrameOfAnotherOriginNeverSeesThePagesAnswers) {
  const std::uint16_t frame_port = VIREL_E2E_PORT + 1;
  LoopbackServer frames(frame_port);
  const std::string frame_origin = "http://localhost:" + std::to_string(frame_port);
  const std::string page_origin = "http://127.0.0.1:" + std::to_string(VIREL_E2E_PORT);
  std::filesystem::create_directories(data_folder());
  {
    std::ofstream remembered(decisions_file());
    remembered << R"({"version":1,"origins":{")" << page_origin
               << R"(":{"camera":"allow","microphone":"allow","notifications":"allow"}}})";
  }
  const std::string probe = R"(
    const state = async name => { try { return (await navigator.permissions.query({name})).state; }
                                  catch (e) { return e.name; } };
    const seen = [await state('camera'), await state('notifications')];
    try {
      const stream = await navigator.mediaDevices.getUserMedia({video: true});
      stream.getTracks().forEach(t => t.stop());
      seen.push('stream');
    } catch (e) { seen.push(e.name); }
    return seen.join(' ');)";
  frames.serve("/frame.html", "text/html", reporting_page("frame", probe));
  frames.serve("/delegated.html", "text/html", reporting_page("delegated", probe));
  server().serve("/index.html", "text/html",
                 "<!doctype html><iframe src=\"" + frame_origin + "/frame.html\"></iframe>"
                 "<iframe allow=\"camera\" src=\"" + frame_origin + "/delegated.html\"></iframe>" +
                     reporting_page("page", probe));

  auto client = launch_media();
  const auto page = server().wait_for_report("page", 30s);
  const auto frame = frames.wait_for_report("frame", 30s);
  const auto delegated = frames.wait_for_report("delegated", 30s);
  // The page: its camera answer, and "prompt" for notifications, as for any frame's query (an engine
  // difference: on Windows the engine answers queries itself).
  EXPECT_EQ(page, "granted prompt stream") << client->standard_error();
  // A frame of another origin: refused by the engine, and never told the page's answers.
  EXPECT_EQ(frame, "denied prompt NotAllowedError");
  // A frame the page delegated the camera to asks with the page's answer.
  EXPECT_EQ(delegated, "granted prompt stream");
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u);  // nothing was asked
  close_client(*client);
}

TEST_F(PermissionsTest, ArgumentsOtherThanTheSwitchAreRefused) {
  auto client = launch_media({"--bogus"});
  EXPECT_EQ(client->wait_for_exit(30s), 2);
  EXPECT_THAT(client->standard_error(), HasSubstr("unknown argument \"--bogus\""));
  EXPECT_TRUE(x11().windows_of(client->pid()).empty());
}

}  // namespace
}  // namespace virel::e2e
