// The window where users run the client: under a window manager (Openbox) and at a scale of 2, on
// the virtual display, and at a scale of 2 on the bare X server. The frame is placed by the
// centring arithmetic with the frame that the manager reports, the minimum holds, and closing
// through the manager ends the client with 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <memory>
#include <optional>
#include <thread>

#include "support/client_test.h"
#include "support/window_manager.h"

namespace virel::e2e {
namespace {

struct Desktop {
  const char* name;
  bool window_manager;
  int scale;  // GDK_SCALE
};

void PrintTo(const Desktop& desktop, std::ostream* out) { *out << desktop.name; }

class DesktopTest : public ClientTest, public ::testing::WithParamInterface<Desktop> {};

TEST_P(DesktopTest, FrameIsCentredTheMinimumHoldsAndClosingGivesZero) {
  const Desktop& desktop = GetParam();
  std::optional<DesktopService> manager;
  if (desktop.window_manager) manager.emplace(start_window_manager(display_name(), home() / "window-manager"));
  server().serve("/index.html", "text/html", reporting_page("size", "return innerWidth + 'x' + innerHeight;"));
  auto client = launch(VIREL_E2E_CLIENT, {{"GDK_SCALE", std::to_string(desktop.scale)}});
  const auto size = server().wait_for_report("size", 30s);
  ASSERT_TRUE(size) << client->standard_error();
  EXPECT_EQ(*size, "1280x820");  // logical pixels, whatever the scale
  const auto windows = x11().wait_for_windows(client->pid(), 1, 10s);
  ASSERT_EQ(windows.size(), 1u);
  const unsigned long window = windows[0];

  const WindowBox box = x11().box(window);
  EXPECT_EQ(box.width, 1280 * desktop.scale);
  EXPECT_EQ(box.height, 820 * desktop.scale);
  X11Probe::Frame frame;
  if (desktop.window_manager) {
    const auto reported = x11().frame_extents(window);
    ASSERT_TRUE(reported);
    frame = *reported;
    EXPECT_GT(frame.top, 0);  // a title bar
  }
  // The frame's whole width, only its top part of the height; the work area is the whole screen.
  const int expected_left = (1920 - (box.width + frame.left + frame.right)) / 2;
  const int expected_top = (1080 - (box.height + frame.top)) / 2;
  EXPECT_NEAR(box.x - frame.left, expected_left, 1);
  EXPECT_NEAR(box.y - frame.top, expected_top, 1);

  x11().resize(window, 600, 400);
  for (int i = 0; i < 40 && x11().box(window).width < 1080 * desktop.scale; ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(300ms);
  const WindowBox shrunk = x11().box(window);
  EXPECT_GE(shrunk.width, 1080 * desktop.scale);
  EXPECT_GE(shrunk.height, 680 * desktop.scale);

  if (desktop.window_manager) {
    x11().close_through_window_manager(window);
  } else {
    x11().request_close(window);
  }
  EXPECT_EQ(client->wait_for_exit(15s), 0);
  EXPECT_EQ(client->standard_error(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest,
                         ::testing::Values(Desktop{"openbox", true, 1},
                                           // 2560 x 1640 on 1920 x 1080: past both edges by the same amount.
                                           Desktop{"openbox_scaled_2", true, 2}, Desktop{"bare_scaled_2", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace virel::e2e
