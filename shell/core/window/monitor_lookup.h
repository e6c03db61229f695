// Which monitor holds a point or a window, from the monitors the platform lists. Pure.
//
//   const MonitorState* at = monitor_at(monitors, 100, 200);   // null when no monitor holds it
//   const MonitorState* of = monitor_of(monitors, state.outer); // the one under the window's centre
//   auto [x, y] = point_on_screen(monitors, state.inner, 1 << 30, 40);  // {state.inner.width - 1, 40}
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/bridge/plugin_platform.h"

namespace virel {

const MonitorState* monitor_at(std::span<const MonitorState> monitors, std::int64_t x, std::int64_t y);
// The monitor under the centre of `window`; else the primary one; else the first; null when none.
const MonitorState* monitor_of(std::span<const MonitorState> monitors, const Rect& window);
// The point (x, y) relative to the area `area` of the screen, moved to the nearest point that lies
// both in the area and on the monitor under it (monitor_of), relative to the area again: where a
// popup asked for at any position may open and be seen.
std::array<std::int64_t, 2> point_on_screen(std::span<const MonitorState> monitors, const Rect& area, std::int64_t x,
                                            std::int64_t y);

}  // namespace virel
