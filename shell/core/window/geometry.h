// Initial size and position of a window, from its record and the monitor it opens on.
//
// Pure: the backend reads the monitor (bounds, work area, scale factor) and the frame that the
// platform adds around a decorated window, and applies the result. Sizes in the record are logical
// pixels; the scale factor is the monitor's DPI / 96.
//
//   Monitor m{.bounds = {0, 0, 1920, 1080}, .work_area = Rect{0, 0, 1920, 1040}, .scale = 1.5};
//   WindowGeometry g = place_window(record, m, FrameInsets{});
//   g.content == PhysicalSize{1920, 1230}
#pragma once

#include <cstdint>
#include <optional>

#include "core/startup/config_record.h"

namespace virel {

struct Rect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Monitor {
  Rect bounds;                   // physical pixels
  std::optional<Rect> work_area; // the screen less panels and taskbars; unknown on some systems
  double scale = 1.0;            // DPI / 96
};

// The frame of a standard decorated window, in physical pixels.
struct FrameInsets {
  std::int64_t left = 0;
  std::int64_t top = 0;  // title bar and top border
  std::int64_t right = 0;
  std::int64_t bottom = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct LogicalPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPoint&, const LogicalPoint&) = default;
};

struct WindowGeometry {
  PhysicalSize content;                      // initial content area
  std::optional<PhysicalSize> min_content;   // the content area never gets smaller
  std::optional<PhysicalSize> max_content;   // nor larger
  std::optional<std::int64_t> left;          // physical position of the frame's top-left corner
  std::optional<std::int64_t> top;
  std::optional<LogicalPoint> position;      // the same position in logical pixels
};

// Logical pixels to physical: multiplied by the scale, rounded to nearest, clamped to 0..2^32-1.
std::uint32_t to_physical(double logical, double scale);

WindowGeometry place_window(const WindowRecord& record, const Monitor& monitor, const FrameInsets& frame);

}  // namespace virel
