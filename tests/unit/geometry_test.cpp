#include "core/window/geometry.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

WindowRecord main_window() {
  WindowRecord record;
  record.width = 1280;
  record.height = 820;
  record.min_width = 1080;
  record.min_height = 680;
  record.center = true;
  return record;
}

struct PlacementCase {
  const char* name;
  Monitor monitor;
  FrameInsets frame;
  PhysicalSize content;
  PhysicalSize min_content;
  std::int64_t left;
  std::int64_t top;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, SizesAndCentres) {
  const PlacementCase& c = GetParam();
  const WindowGeometry g = place_window(main_window(), c.monitor, c.frame);
  EXPECT_EQ(g.content, c.content);
  ASSERT_TRUE(g.min_content);
  EXPECT_EQ(*g.min_content, c.min_content);
  ASSERT_TRUE(g.left && g.top && g.position);
  EXPECT_EQ(*g.left, c.left);
  EXPECT_EQ(*g.top, c.top);
  EXPECT_DOUBLE_EQ(g.position->x, static_cast<double>(c.left) / c.monitor.scale);
  EXPECT_DOUBLE_EQ(g.position->y, static_cast<double>(c.top) / c.monitor.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, PlacementTest,
    ::testing::Values(
        PlacementCase{"full_hd_at_100", {{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 1.0}, {}, {1280, 820}, {1080, 680}, 320, 110},
        // 150 %: 1280 x 820 logical is 1920 x 1230 physical, the minimum 1620 x 1020.
        PlacementCase{"scaled_150", {{0, 0, 2880, 1620}, Rect{0, 0, 2880, 1560}, 1.5}, {}, {1920, 1230}, {1620, 1020}, 480, 165},
        // The frame's whole width counts, only its top part of the height.
        PlacementCase{"with_frame", {{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 1.0}, {8, 31, 8, 8}, {1280, 820}, {1080, 680}, 312, 94},
        // 200 % on a full HD screen, with the frame a window manager reports: larger than the work
        // area, the frame overhangs both edges by 321 pixels and the top by 290.
        PlacementCase{"scaled_200_larger_than_screen", {{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}, 2.0}, {1, 20, 1, 5}, {2560, 1640}, {2160, 1360}, -321, -290},
        // A work area smaller than the window: centred anyway, so the window overhangs both edges.
        PlacementCase{"small_work_area", {{0, 0, 1024, 768}, Rect{0, 0, 1024, 728}, 1.0}, {}, {1280, 820}, {1080, 680}, -128, -46},
        // Odd overhang truncates towards zero, not towards minus infinity.
        PlacementCase{"odd_overhang", {{0, 0, 1023, 767}, Rect{0, 0, 1023, 767}, 1.0}, {}, {1280, 820}, {1080, 680}, -128, -26},
        // Without a work area the monitor's bounds are used; offsets of a second monitor carry over.
        PlacementCase{"no_work_area", {{1920, 0, 1920, 1080}, std::nullopt, 1.0}, {}, {1280, 820}, {1080, 680}, 2240, 130},
        PlacementCase{"offset_work_area", {{0, 0, 1920, 1080}, Rect{0, 40, 1920, 1040}, 1.0}, {}, {1280, 820}, {1080, 680}, 320, 150}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Geometry, OverhangIsEqualOnBothSidesWithinAPixel) {
  for (std::int64_t width : {1000, 1001, 1100, 1279}) {
    const Monitor monitor{{0, 0, width, 700}, Rect{0, 0, width, 700}, 1.0};
    const WindowGeometry g = place_window(main_window(), monitor, FrameInsets{});
    const std::int64_t left_overhang = -*g.left;
    const std::int64_t right_overhang = *g.left + g.content.width - width;
    EXPECT_LE(std::abs(left_overhang - right_overhang), 1) << "work area width " << width;
  }
}

TEST(Geometry, MinimumWinsOverASmallerRequestedSize) {
  WindowRecord record = main_window();
  record.width = 400;
  record.height = 300;
  const WindowGeometry g = place_window(record, Monitor{{0, 0, 1920, 1080}, std::nullopt, 1.25}, FrameInsets{});
  EXPECT_EQ(g.content, (PhysicalSize{1350, 850}));
}

TEST(Geometry, PhysicalPixelsRoundAndClamp) {
  EXPECT_EQ(to_physical(1280, 1.25), 1600u);
  EXPECT_EQ(to_physical(0.5, 1.0), 1u);  // half rounds away from zero
  EXPECT_EQ(to_physical(-5, 1.0), 0u);
  EXPECT_EQ(to_physical(1e12, 2.0), 4294967295u);
}

TEST(Geometry, UncentredWindowWithoutPositionIsLeftToThePlatform) {
  WindowRecord record;
  const WindowGeometry g = place_window(record, Monitor{{0, 0, 1920, 1080}, std::nullopt, 1.0}, FrameInsets{});
  EXPECT_EQ(g.content, (PhysicalSize{800, 600}));
  EXPECT_FALSE(g.position);
  EXPECT_FALSE(g.min_content);
}

}  // namespace
}  // namespace virel
