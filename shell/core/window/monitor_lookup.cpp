#include "core/window/monitor_lookup.h"

namespace virel {

const MonitorState* monitor_at(std::span<const MonitorState> monitors, std::int64_t x, std::int64_t y) {
  for (const MonitorState& monitor : monitors) {
    const Rect& b = monitor.bounds;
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

}  // namespace virel
