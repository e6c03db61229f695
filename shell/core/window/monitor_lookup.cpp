/*
 * Finds monitors by point or by window, and moves a point to where it can be seen. The lookups
 * build on each other: point_on_screen asks monitor_of, which asks monitor_at. The pointers
 * returned point into the caller's span and last only as long as its storage.
 */
#include "core/window/monitor_lookup.h"

#include <algorithm>

namespace virel {

const MonitorState* monitor_at(std::span<const MonitorState> monitors, std::int64_t x, std::int64_t y) {
  for (const MonitorState& monitor : monitors) {
    const Rect& b = monitor.bounds;
    // The far edges are excluded: a monitor 1920 wide at x 0 holds 0 to 1919, and 1920 belongs to
    // a neighbour. Where monitors overlap, the first in the list wins.
    if (x >= b.x && y >= b.y && x - b.x < b.width && y - b.y < b.height) return &monitor;
  }
  return nullptr;
}

const MonitorState* monitor_of(std::span<const MonitorState> monitors, const Rect& window) {
  if (const MonitorState* under = monitor_at(monitors, window.x + window.width / 2, window.y + window.height / 2)) {
    return under;
  }
  for (const MonitorState& monitor : monitors) {
    if (monitor.primary) return &monitor;
  }
  return monitors.empty() ? nullptr : &monitors.front();
}

std::array<std::int64_t, 2> point_on_screen(std::span<const MonitorState> monitors, const Rect& area, std::int64_t x,
                                            std::int64_t y) {
  const auto within = [](std::int64_t value, std::int64_t start, std::int64_t length) {
    // A length below 1 counts as 1, since std::clamp needs an upper bound no lower than the start.
    return std::clamp(value, start, start + std::max<std::int64_t>(length, 1) - 1);
  };
  std::int64_t screen_x = area.x + within(x, 0, area.width);
  std::int64_t screen_y = area.y + within(y, 0, area.height);
  if (const MonitorState* monitor = monitor_of(monitors, area)) {
    // With an area at x 1500, 600 wide, on a 1920 wide monitor at x 0, a request for 590 is 2090
    // on the screen, is pulled back to 1919 and returns as 419.
    screen_x = within(screen_x, monitor->bounds.x, monitor->bounds.width);
    screen_y = within(screen_y, monitor->bounds.y, monitor->bounds.height);
  }
  return {screen_x - area.x, screen_y - area.y};
}

}  // namespace virel
