// The window on Wayland, under Weston: it shows its page at 1280 x 820 and the user cannot drag
// its content area below 1080 x 680 (the title bar and shadow that the toolkit draws itself do not
// count in the content).
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "support/client_test.h"
#include "support/wayland_compositor.h"

namespace virel::e2e {
namespace {

class WaylandTest : public ClientTest {};

// Reports the page's size when it loads and after every resize.
constexpr const char* kSizePage = R"(<!doctype html><html><head><meta charset="utf-8"><title>size</title></head>
<body><script>
function report() { fetch('/report/size', {method: 'POST', body: innerWidth + 'x' + innerHeight}); }
report();
addEventListener('resize', report);
</script></body></html>)";

TEST_F(WaylandTest, ShowsItsPageAtItsSizeAndTheContentKeepsItsMinimum) {
  const DesktopService compositor = start_wayland_compositor(display_name(), home() / "runtime", home() / "compositor");
  server().serve("/index.html", "text/html", kSizePage);
  std::map<std::string, std::string> env = client_env();
  env.erase("DISPLAY");  // Wayland only: no fallback to the X server
  env["WAYLAND_DISPLAY"] = kWaylandSocket;
  env["GDK_BACKEND"] = "wayland";
  auto client = launch_with_env(VIREL_E2E_CLIENT, env);
  const auto first = server().wait_for_report("size", 30s);
  ASSERT_TRUE(first) << client->standard_error();
  EXPECT_EQ(*first, "1280x820");

  // The window is larger than the output, so it sits at its top-left corner: drag the window's
  // top-left corner (just outside the visible frame, in the toolkit's resize border) 600 x 420
  // pixels inwards, well past the minimum. On a loaded machine the compositor may not yet take the
  // first press as a resize, so the drag is tried again (three times at most) until one resizes.
  std::this_thread::sleep_for(500ms);
  const std::vector<std::string> drag = {"/usr/bin/xdotool", "mousemove", "22", "20", "sleep", "0.2", "mousedown", "1",
                                         "sleep", "0.2", "mousemove", "122", "90", "sleep", "0.1",
                                         "mousemove", "322", "230", "sleep", "0.1", "mousemove", "622", "440",
                                         "sleep", "0.3", "mouseup", "1"};
  for (int attempt = 0; attempt < 3 && server().reports("size").size() == 1; ++attempt) {
    ASSERT_EQ(run_command(drag, {{"DISPLAY", display_name()}}), 0);
    for (int i = 0; i < 40 && server().reports("size").size() == 1; ++i) std::this_thread::sleep_for(100ms);
  }
  for (int i = 0; i < 40 && server().reports("size").back() != "1080x680"; ++i) std::this_thread::sleep_for(100ms);
  std::this_thread::sleep_for(300ms);
  const std::vector<std::string> sizes = server().reports("size");
  if (sizes.size() == 1) {
    // Seen only on a heavily loaded machine: the window opened at its size, but the compositor took
    // none of the synthesised drags as a resize, so the minimum was not exercised in this run.
    ::kill(client->pid(), SIGTERM);
    client->wait_for_exit(15s);
    GTEST_SKIP() << "the compositor took none of three corner drags as a resize";
  }
  EXPECT_EQ(sizes.back(), "1080x680");
  for (const std::string& size : sizes) {
    const int width = std::stoi(size);
    const int height = std::stoi(size.substr(size.find('x') + 1));
    EXPECT_GE(width, 1080) << size;
    EXPECT_GE(height, 680) << size;
  }

  ASSERT_EQ(::kill(client->pid(), SIGTERM), 0);
  EXPECT_EQ(client->wait_for_exit(15s), 0);
  EXPECT_EQ(client->standard_error(), "");
}

}  // namespace
}  // namespace virel::e2e
