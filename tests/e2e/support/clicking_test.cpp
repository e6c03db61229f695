/*
 * Drives the client with real pointer and key input by running xdotool against the test's display.
 * launch_on supplies the window id that click and press take.
 */
#include "clicking_test.h"

#include <thread>

namespace virel::e2e {
namespace {

// Absolute, as run_command does not search PATH.
constexpr const char* kXdotool = "/usr/bin/xdotool";

}  // namespace

std::unique_ptr<ChildProcess> ClickingTest::launch_on(const std::string& executable, const std::string& page,
                                                      unsigned long& window) {
  server().serve("/index.html", "text/html", page);
  auto client = launch(executable);
  EXPECT_TRUE(server().wait_for_report("loaded", 30s)) << client->standard_error();
  const auto windows = x11().wait_for_windows(client->pid(), 1, 10s);
  EXPECT_EQ(windows.size(), 1u);
  // 0 tells the caller that no window came; EXPECT is used because ASSERT cannot return from a
  // non-void function.
  window = windows.empty() ? 0 : windows[0];
  return client;
}

void ClickingTest::click(unsigned long window, int x, int y) {
  const std::map<std::string, std::string> env{{"DISPLAY", display_name()}};
  ASSERT_EQ(run_command({kXdotool, "mousemove", "--window", std::to_string(window), std::to_string(x),
                         std::to_string(y)}, env), 0);
  // Clicks wherever the pointer is, so the move must come first.
  ASSERT_EQ(run_command({kXdotool, "click", "1"}, env), 0);
}

void ClickingTest::press(unsigned long window, const std::string& keys) {
  const std::map<std::string, std::string> env{{"DISPLAY", display_name()}};
  ASSERT_EQ(run_command({kXdotool, "windowfocus", "--sync", std::to_string(window)}, env), 0);
  std::this_thread::sleep_for(200ms);
  // Names no window: the keys go to whichever has the focus.
  ASSERT_EQ(run_command({kXdotool, "key", keys}, env), 0);
}

}  // namespace virel::e2e
