// Which monitor holds a point or a window, from the monitors the platform lists. Pure.
//
//   const MonitorState* at = monitor_at(monitors, 100, 200);   // null when no monitor holds it
//   const MonitorState* of = monitor_of(monitors, state.outer); // the one under the window's centre
#pragma once

#include <cstdint>
#include <span>

#include "core/window/shell_platform.h"

namespace virel {

const MonitorState* monitor_at(std::span<const MonitorState> monitors, std::int64_t x, std::int64_t y);
// The monitor under the centre of `window`; else the primary one; else the first; null when none.
const MonitorState* monitor_of(std::span<const MonitorState> monitors, const Rect& window);

}  // namespace virel
