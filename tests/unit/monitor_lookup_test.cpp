/*
 * Checks which monitor a point or a window belongs to, on a fixed pair of monitors. A point
 * outside both finds nothing, while a window falls back to the primary.
 */
#include "core/window/monitor_lookup.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

// Two monitors side by side, the right one primary.
const MonitorState kMonitors[] = {
    {"left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, false},
    {"right", {1920, 0, 2560, 1440}, {1920, 0, 2560, 1400}, 2.0, true},
};

TEST(MonitorLookup, ThePointOrTheWindowCentreChoosesTheMonitor) {
  struct Case {
    std::int64_t x, y;
    const char* at;
  };
  // Right and bottom edges are exclusive: 1920 + 2560 = 4480 is already outside. The full bounds
  // count, so y 1079 is found although the work area ends at 1040.
  const Case points[] = {{0, 0, "left"},        {1919, 1079, "left"}, {1920, 0, "right"},
                         {4479, 1439, "right"}, {4480, 0, "none"},    {100, 1080, "none"}, {-1, 0, "none"}};
  for (const Case& c : points) {
    const MonitorState* found = monitor_at(kMonitors, c.x, c.y);
    EXPECT_EQ(found != nullptr ? found->name : "none", c.at) << c.x << "," << c.y;
  }
  EXPECT_EQ(monitor_of(kMonitors, {1800, 100, 400, 300})->name, "right");  // centre at x 2000
  EXPECT_EQ(monitor_of(kMonitors, {-5000, -5000, 10, 10})->name, "right");  // off every monitor: the primary
  EXPECT_EQ(monitor_of({}, {0, 0, 10, 10}), nullptr);
}

}  // namespace
}  // namespace virel
