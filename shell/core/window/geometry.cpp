/*
 * Works out a window's first size, limits and position in physical pixels. The logical size is
 * clamped to the record's limits before scaling, and centring then uses the scaled size together
 * with the frame.
 */
#include "core/window/geometry.h"

#include <algorithm>
#include <cmath>

namespace virel {

std::uint32_t to_physical(double logical, double scale) {
  // Halves round away from zero: 101 logical pixels at scale 1.5 make 151.5 and give 152.
  const double physical = std::round(logical * scale);
  if (!(physical > 0)) return 0;  // also NaN
  if (physical >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(physical);
}

WindowGeometry place_window(const WindowRecord& record, const Monitor& monitor, const FrameInsets& frame) {
  // Zero, a negative value or NaN counts as 1, which keeps the divisions by scale below
  // meaningful.
  const double scale = monitor.scale > 0 ? monitor.scale : 1.0;

  double width = record.width;
  double height = record.height;
  if (record.max_width) width = std::min(width, *record.max_width);
  if (record.max_height) height = std::min(height, *record.max_height);
  // The minimum comes last and so wins over a smaller maximum: width 900 with maximum 600 and
  // minimum 700 gives 700.
  if (record.min_width) width = std::max(width, *record.min_width);
  if (record.min_height) height = std::max(height, *record.min_height);

  WindowGeometry geometry;
  geometry.content = {to_physical(width, scale), to_physical(height, scale)};
  if (record.min_width || record.min_height) {
    geometry.min_content = PhysicalSize{to_physical(record.min_width.value_or(0), scale),
                                        to_physical(record.min_height.value_or(0), scale)};
  }
  if (record.max_width || record.max_height) {
    // A side without a maximum gets the largest value, which to_physical holds at 2^32-1 for
    // scales of 1 and above.
    geometry.max_content = PhysicalSize{to_physical(record.max_width.value_or(4294967295.0), scale),
                                        to_physical(record.max_height.value_or(4294967295.0), scale)};
  }

  if (record.center) {
    // The frame's full width counts, but only its top part of the height.
    const std::int64_t outer_width = std::int64_t{geometry.content.width} + frame.left + frame.right;
    const std::int64_t outer_height = std::int64_t{geometry.content.height} + frame.top;
    const Rect area = monitor.work_area.value_or(monitor.bounds);
    // An outer width of 1200 in a 1920 wide area at x 0 gives left 360; a window wider than the
    // area gets a negative offset.
    const std::int64_t left = area.x + (area.width - outer_width) / 2;  // truncates towards zero
    const std::int64_t top = area.y + (area.height - outer_height) / 2;
    geometry.left = left;
    geometry.top = top;
    geometry.position = LogicalPoint{static_cast<double>(left) / scale, static_cast<double>(top) / scale};
  } else if (record.x && record.y) {
    // Needs both coordinates: with only one set and no centring, left, top and position all stay
    // empty.
    geometry.position = LogicalPoint{*record.x, *record.y};
    geometry.left = static_cast<std::int64_t>(std::round(*record.x * scale));
    geometry.top = static_cast<std::int64_t>(std::round(*record.y * scale));
  }
  return geometry;
}

}  // namespace virel
