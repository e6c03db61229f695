// The web content runs in the engine's sandbox: its process lives under bubblewrap, in mount and
// network namespaces of its own, and sees none of the person's home folder, while a file the person
// chooses still reaches the page. Where the system refuses the namespaces, the client shows no
// page and says why and what can be done; the engine's own switch runs pages without the sandbox,
// which the client names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/web_process.h"
#include "support/window_test.h"

namespace virel::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;

constexpr const char* kSwitch = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
constexpr const char* kSwitchedOff =
    "virel: the web engine's sandbox is off (WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS is set): a page that breaks "
    "into the engine can read and change every file you can\n";

class SandboxTest : public WindowTest {
 protected:
  // The client as launch() starts it, on a system that refuses new namespaces.
  std::unique_ptr<ChildProcess> launch_without_namespaces(std::map<std::string, std::string> extra = {}) {
    std::map<std::string, std::string> env = client_env();
    for (auto& [name, value] : extra) env[name] = value;
    const std::filesystem::path output = home() / ("confined-run-" + std::to_string(++runs_));
    std::filesystem::create_directories(output);
    ChildOptions options{{VIREL_E2E_CLIENT}, std::move(env), {}, output.string()};
    options.without_namespaces = true;
    return std::make_unique<ChildProcess>(std::move(options));
  }

  // A file of the person's that no page is given.
  std::filesystem::path school_report() {
    const std::filesystem::path file = home() / "Documents" / "成绩单.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "grades";
    return file;
  }

  int runs_ = 0;
};

std::string namespace_of(pid_t pid, const char* kind) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, error).string();
}

// The names of the processes from `pid`'s parent up to, not including, `top`.
std::vector<std::string> ancestry(pid_t pid, pid_t top) {
  std::vector<std::string> names;
  for (pid = parent_of(pid); pid > 1 && pid != top; pid = parent_of(pid)) names.push_back(process_name(pid));
  return names;
}

// A path as the process sees it: under its root.
std::filesystem::path seen_by(pid_t pid, const std::filesystem::path& path) {
  return std::filesystem::path("/proc/" + std::to_string(pid) + "/root") / path.relative_path();
}

TEST_F(SandboxTest, TheWebProcessRunsUnderBubblewrapInNamespacesOfItsOwnAndSeesNoneOfTheHome) {
  const std::filesystem::path report = school_report();
  server().serve("/index.html", "text/html", reporting_page("alive", "return 'loaded'"));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = window_of(*client);
  ASSERT_THAT(server().wait_for_report("alive", 30s), Optional(std::string("loaded"))) << client->standard_error();
  const pid_t web = web_process_of(client->pid());
  ASSERT_GT(web, 0);

  EXPECT_THAT(ancestry(web, client->pid()), Contains("bwrap"));
  EXPECT_NE(namespace_of(web, "mnt"), namespace_of(client->pid(), "mnt"));
  EXPECT_NE(namespace_of(web, "net"), namespace_of(client->pid(), "net"));  // it reaches no network itself
  // Its own program is where it sees it, so the look into its root is sound.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/" + std::to_string(web) + "/exe");
  EXPECT_TRUE(std::filesystem::exists(seen_by(web, program))) << program;
  EXPECT_TRUE(std::filesystem::exists(report));
  EXPECT_FALSE(std::filesystem::exists(seen_by(web, report)));
  EXPECT_FALSE(std::filesystem::exists(seen_by(web, report.parent_path())));
  // Nor the profile that the network process keeps: cookies, storage, the permission answers
  // (the engine lends it only the folder of its media keys).
  std::vector<std::filesystem::path> profile;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data_folder())) {
    if (entry.is_regular_file() && entry.path().string().find("/mediakeys/") == std::string::npos) {
      profile.push_back(entry.path());
    }
  }
  EXPECT_THAT(profile, Not(IsEmpty()));
  for (const std::filesystem::path& file : profile) EXPECT_FALSE(std::filesystem::exists(seen_by(web, file))) << file;

  EXPECT_EQ(close_and_wait(*client, window), 0);
  EXPECT_EQ(client->standard_error(), "");
}

// The renderer cannot open the file itself: the engine hands what the person chose to the page,
// to read and to send.
TEST_F(SandboxTest, AFileChosenInTheFileChooserReachesThePageAndTheServer) {
  const std::filesystem::path homework = home() / "Documents" / "homework.txt";
  std::filesystem::create_directories(homework.parent_path());
  std::ofstream(homework) << "my homework";
  server().serve("/index.html", "text/html", R"(<!doctype html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><input type="file" id="file" style="display:block;width:100vw;height:100vh"><script>
document.getElementById('file').addEventListener('change', async event => {
  const file = event.target.files[0];
  await fetch('/report/uploaded', {method: 'POST', body: file});
  fetch('/report/read', {method: 'POST', body: [file.name, file.size, await file.text()].join(' ')});
});
fetch('/report/ready', {method: 'POST', body: 'ready'});
</script></body></html>)");
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("ready", 30s)) << client->standard_error();
  xdotool(display_name(), {"mousemove", "--window", std::to_string(window), "300", "300", "click", "1"});
  const auto chooser = dialog_of(*client, window);
  ASSERT_TRUE(chooser) << "no file chooser: " << client->standard_error();
  keys(*chooser, {"ctrl+l"});
  xdotool(display_name(), {"type", "--delay", "20", homework.string()});
  // The chooser reads the typed folder in the background and takes Enter only once it has: Enter
  // again while it stays open.
  for (int attempt = 0; attempt < 5 && x11().windows_of(client->pid()).size() == 2; ++attempt) {
    keys(*chooser, {"Return"});
    for (int i = 0; i < 20 && x11().windows_of(client->pid()).size() == 2; ++i) std::this_thread::sleep_for(100ms);
  }
  EXPECT_THAT(server().wait_for_report("uploaded", 15s), Optional(std::string("my homework")));
  EXPECT_THAT(server().wait_for_report("read", 15s), Optional(std::string("homework.txt 11 my homework")));
  EXPECT_EQ(close_and_wait(*client, window), 0);
  EXPECT_EQ(client->standard_error(), "");
}

// The refusal ends with the client's fatal status whether the person closes it or the system asks
// the client to end.
TEST_F(SandboxTest, WithoutNamespacesTheClientShowsNoPageAndSaysWhatCanBeDone) {
  server().serve("/index.html", "text/html", reporting_page("alive", "return 'loaded'"));
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "ended by SIGTERM" : "closed");
    auto client = launch_without_namespaces();
    const auto windows = x11().wait_for_windows(client->pid(), 1, 30s);
    ASSERT_EQ(windows.size(), 1u) << client->standard_error();
    EXPECT_EQ(x11().title_bytes(windows[0]), "Virel 智慧课堂");  // the refusal, where the window would be
    if (by_signal) {
      ::kill(client->pid(), SIGTERM);
    } else {
      x11().request_close(windows[0]);
    }
    EXPECT_EQ(client->wait_for_exit(15s), 101);
    const std::string said = client->standard_error();
    EXPECT_THAT(said, HasSubstr("cannot confine web content"));
    EXPECT_THAT(said, HasSubstr("cannot start here: bwrap: Creating new namespace failed: Operation not permitted."));
    EXPECT_THAT(said, HasSubstr("kernel.unprivileged_userns_clone=1"));
    EXPECT_THAT(said, HasSubstr("start the client with WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"));
  }
  EXPECT_THAT(server().reports("alive"), IsEmpty());
}

TEST_F(SandboxTest, TheEnginesSwitchShowsPagesWithoutTheSandboxAndTheClientSaysSo) {
  server().serve("/index.html", "text/html", reporting_page("alive", "return 'loaded'"));
  auto client = launch_without_namespaces({{kSwitch, "1"}});
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("alive", 30s)) << client->standard_error();
  const pid_t web = web_process_of(client->pid());
  ASSERT_GT(web, 0);
  EXPECT_EQ(namespace_of(web, "mnt"), namespace_of(client->pid(), "mnt"));
  EXPECT_EQ(close_and_wait(*client, window), 0);
  EXPECT_EQ(client->standard_error(), kSwitchedOff);
}

}  // namespace
}  // namespace virel::e2e
