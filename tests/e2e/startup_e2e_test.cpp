// The client's start, run and stop, with the real executables on a virtual display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/client_test.h"

namespace virel::e2e {
namespace {


constexpr const char* kTitle = "Virel \xe6\x99\xba\xe6\x85\xa7\xe8\xaf\xbe\xe5\xa0\x82";

class StartupTest : public ClientTest {
 protected:
  // Two runs of `client` on a start page that counts its visits in localStorage: what each run saw.
  std::vector<std::string> visits_over_two_runs(const char* client_path) {
    server().serve("/index.html", "text/html", reporting_page("visits", R"(
      const seen = localStorage.getItem('visits') || '0';
      localStorage.setItem('visits', String(Number(seen) + 1));
      return seen;)"));
    std::vector<std::string> seen;
    for (std::size_t run = 1; run <= 2; ++run) {
      auto client = launch(client_path);
      auto report = server().wait_for_report("visits", 30s, run);
      EXPECT_TRUE(report) << client->standard_error();
      seen.push_back(report.value_or("<none>"));
      const auto windows = x11().wait_for_windows(client->pid(), 1, 10s);
      EXPECT_EQ(windows.size(), 1u);
      if (!windows.empty()) EXPECT_EQ(close_and_wait(*client, windows[0]), 0);
    }
    return seen;
  }
};

TEST_F(StartupTest, MainWindowOpensCentredAtItsSizeAndClosesWithStatusZero) {
  server().serve("/index.html", "text/html", reporting_page("loaded", "return document.title;"));
  auto client = launch(VIREL_E2E_CLIENT);
  ASSERT_TRUE(server().wait_for_report("loaded", 30s)) << client->standard_error();
  const auto windows = x11().wait_for_windows(client->pid(), 1, 10s);
  ASSERT_EQ(windows.size(), 1u);
  const unsigned long window = windows[0];

  EXPECT_EQ(x11().title_bytes(window), kTitle);
  EXPECT_EQ(x11().title_bytes(window).size(), 18u);
  const WindowBox box = x11().box(window);
  EXPECT_EQ(box.width, 1280);
  EXPECT_EQ(box.height, 820);
  EXPECT_EQ(box.x, (1920 - 1280) / 2);  // no panel on this display: the work area is the screen
  EXPECT_EQ(box.y, (1080 - 820) / 2);
  EXPECT_EQ(x11().min_size(window), std::make_pair(1080, 680));

  x11().resize(window, 600, 400);
  for (int i = 0; i < 40 && x11().box(window).width < 1080; ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(300ms);
  const WindowBox shrunk = x11().box(window);
  EXPECT_GE(shrunk.width, 1080);
  EXPECT_GE(shrunk.height, 680);

  EXPECT_EQ(close_and_wait(*client, window), 0);
  EXPECT_EQ(client->standard_output(), "");
  EXPECT_EQ(client->standard_error(), "");  // a normal run prints nothing
}

TEST_F(StartupTest, ProfilePersistsBetweenRunsInTheUsersDataFolder) {
  EXPECT_EQ(visits_over_two_runs(VIREL_E2E_CLIENT), (std::vector<std::string>{"0", "1"}));
  EXPECT_TRUE(std::filesystem::is_directory(data_folder()));
}

// A private window keeps nothing between runs and writes no profile to the data folder.
TEST_F(StartupTest, APrivateWindowKeepsNoProfile) {
  EXPECT_EQ(visits_over_two_runs(VIREL_E2E_INCOGNITO_CLIENT), (std::vector<std::string>{"0", "0"}));
  EXPECT_FALSE(std::filesystem::exists(data_folder()));
}

TEST_F(StartupTest, SetupHookTitlesMainWhateverTheRecordSays) {
  server().serve("/index.html", "text/html", reporting_page("loaded", "return 1;"));
  auto client = launch(VIREL_E2E_RETITLED_CLIENT);  // its record titles the window "Placeholder"
  const auto windows = x11().wait_for_windows(client->pid(), 1, 30s);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(x11().title_bytes(windows[0]), kTitle);
  EXPECT_EQ(close_and_wait(*client, windows[0]), 0);
}

TEST_F(StartupTest, WithoutAMainWindowTheSetupHookChangesNothing) {
  server().serve("/index.html", "text/html", reporting_page("loaded", "return 1;"));
  auto client = launch(VIREL_E2E_NO_MAIN_CLIENT);  // one window, labelled "side", titled "Side"
  const auto windows = x11().wait_for_windows(client->pid(), 1, 30s);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(x11().title_bytes(windows[0]), "Side");
  EXPECT_EQ(close_and_wait(*client, windows[0]), 0);
  EXPECT_EQ(client->standard_error(), "");
}

TEST_F(StartupTest, ContextBuilderHasAFixedStackWhateverTheEnvironment) {
  for (rlim_t stack_limit : {rlim_t{1} << 20, rlim_t{64} << 20}) {
    auto probe = launch(VIREL_E2E_STACK_PROBE, {}, {{RLIMIT_STACK, stack_limit}});
    ASSERT_EQ(probe->wait_for_exit(10s), 0) << probe->standard_error();
    EXPECT_EQ(probe->standard_output(), "8388608 build-context\n") << "stack limit " << stack_limit;
  }
}

// The shell refuses to create its event loop off the main thread (no display is needed: the check
// comes first).
TEST_F(StartupTest, TheEventLoopIsRefusedOffTheMainThread) {
  auto probe = launch(VIREL_E2E_OFF_MAIN_THREAD, {}, {});
  ASSERT_EQ(probe->wait_for_exit(10s), 0) << probe->standard_error();
  EXPECT_EQ(probe->standard_output(), "the event loop must be created on the main thread\n");
}

// The fatal start-up paths (status 101, one line, no window, nothing written) are in
// robustness_e2e_test.cpp.

}  // namespace
}  // namespace virel::e2e
