// One client per person: a later launch for the same profile brings the running client's window to
// the front and ends with 0, opening nothing; a client that was killed leaves nothing that keeps
// the next one from starting; none of it needs the session bus.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <optional>
#include <thread>

#include "support/client_test.h"
#include "support/window_manager.h"

namespace virel::e2e {
namespace {

class SingleInstanceTest : public ClientTest {
 protected:
  // No session bus at all: the hand-over must not need one.
  std::map<std::string, std::string> without_bus() const { return {{"DBUS_SESSION_BUS_ADDRESS", "disabled:"}}; }

  bool wait_until(const std::function<bool()>& condition) {
    for (int i = 0; i < 100; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return condition();
  }
};

TEST_F(SingleInstanceTest, ALaterLaunchRaisesTheRunningWindowAndEndsWithZero) {
  const DesktopService manager = start_window_manager(display_name(), home() / "window-manager");
  server().serve("/index.html", "text/html", reporting_page("up", "return 'up';"));
  auto first = launch(VIREL_E2E_CLIENT, without_bus());
  ASSERT_TRUE(server().wait_for_report("up", 30s)) << first->standard_error();
  const auto windows = x11().wait_for_windows(first->pid(), 1, 10s);
  ASSERT_EQ(windows.size(), 1u);
  const unsigned long window = windows[0];
  x11().minimize(window);
  ASSERT_TRUE(wait_until([&] { return x11().minimized(window); })) << "the manager did not minimise the window";

  const int mapped_before = x11().windows_mapped();
  auto second = launch(VIREL_E2E_CLIENT, without_bus());
  EXPECT_EQ(second->wait_for_exit(15s), 0) << second->standard_error();
  EXPECT_EQ(second->standard_error(), "");
  EXPECT_TRUE(wait_until([&] { return !x11().minimized(window) && x11().active_window() == window; }))
      << "the running window was not brought to the front";
  // At most the running window's frame, mapped again as it is restored.
  EXPECT_LE(x11().windows_mapped() - mapped_before, 1) << "a window other than the running one was shown";
  EXPECT_EQ(server().reports("up").size(), 1u) << "the later launch opened the page";
  EXPECT_TRUE(first->running());
  EXPECT_EQ(close_and_wait(*first, window), 0);
}

// What a later launch asks the running client is done by it: here, forgetting the permission answers.
TEST_F(SingleInstanceTest, ALaterLaunchToForgetPermissionsHasTheRunningClientForget) {
  server().serve("/index.html", "text/html", reporting_page("up", "return 'up';"));
  auto first = launch(VIREL_E2E_CLIENT);
  ASSERT_TRUE(server().wait_for_report("up", 30s)) << first->standard_error();
  const auto windows = x11().wait_for_windows(first->pid(), 1, 10s);
  ASSERT_EQ(windows.size(), 1u);
  const std::filesystem::path decisions = data_folder() / "permissions.json";
  std::ofstream(decisions) << R"({"version":1,"origins":{}})";

  ChildOptions options{{VIREL_E2E_CLIENT, "--forget-permissions"}, client_env(), {}, (home() / "forget").string()};
  std::filesystem::create_directories(home() / "forget");
  ChildProcess forgetting(options);
  EXPECT_EQ(forgetting.wait_for_exit(15s), 0) << forgetting.standard_error();
  EXPECT_NE(forgetting.standard_output().find("forgot the answers to permission requests"), std::string::npos)
      << forgetting.standard_output();
  EXPECT_FALSE(std::filesystem::exists(decisions));
  EXPECT_EQ(close_and_wait(*first, windows[0]), 0);
}

TEST_F(SingleInstanceTest, AKilledClientDoesNotKeepTheNextFromStarting) {
  server().serve("/index.html", "text/html", reporting_page("up", "return 'up';"));
  auto killed = launch(VIREL_E2E_CLIENT, without_bus());
  ASSERT_TRUE(server().wait_for_report("up", 30s)) << killed->standard_error();
  ASSERT_EQ(x11().wait_for_windows(killed->pid(), 1, 10s).size(), 1u);
  kill(killed->pid(), SIGKILL);
  killed->wait_for_exit(15s);

  auto next = launch(VIREL_E2E_CLIENT, without_bus());
  const auto windows = x11().wait_for_windows(next->pid(), 1, 30s);
  ASSERT_EQ(windows.size(), 1u) << "the next client did not start: " << next->standard_error();
  EXPECT_TRUE(server().wait_for_report("up", 30s));
  // And it is the profile's client now: a later launch hands over to it.
  auto later = launch(VIREL_E2E_CLIENT, without_bus());
  EXPECT_EQ(later->wait_for_exit(15s), 0) << later->standard_error();
  EXPECT_TRUE(next->running());
  EXPECT_EQ(close_and_wait(*next, windows[0]), 0);
  // Without any session bus the engine's sandboxed web process says that it has none; the client
  // itself says nothing.
  EXPECT_EQ(next->standard_error().find("virel:"), std::string::npos) << next->standard_error();
}

}  // namespace
}  // namespace virel::e2e
