/*
 * Checks the keyboard, wheel and zoom rules as plain function calls, with no window or shell
 * built. Key chords and wheel turns map to an optional KeyAction, where an empty result means no
 * action is taken from the input. The zoom tests then feed such actions to zoom_after and compare
 * the resulting level. No state is shared, so the tests can run in any order.
 */
#include "core/policy/window_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace virel {
namespace {

struct KeyCase {
  const char* name;
  // Positional after the key: Ctrl, Shift, Alt, with omitted flags false. {Key::r, true, false,
  // true} is therefore Ctrl+Alt+R.
  KeyChord chord;
  std::optional<KeyAction> without_zoom;  // zoom hotkeys off, as the shipped record has them
  std::optional<KeyAction> with_zoom;
};

TEST(KeyActionTest, BrowserKeysAndZoomOnlyWhereTheRecordAllowsIt) {
  using enum KeyAction;
  constexpr auto none = std::nullopt;
  const std::vector<KeyCase> cases = {
      {"F5", {Key::f5}, reload, reload},
      {"Ctrl+F5", {Key::f5, true}, reload_ignoring_cache, reload_ignoring_cache},
      {"Ctrl+Shift+F5", {Key::f5, true, true}, reload_ignoring_cache, reload_ignoring_cache},
      {"Shift+F5 is the page's", {Key::f5, false, true}, none, none},
      {"Alt+F5 is the page's", {Key::f5, false, false, true}, none, none},
      {"Ctrl+R", {Key::r, true}, reload, reload},
      {"Ctrl+Shift+R", {Key::r, true, true}, reload_ignoring_cache, reload_ignoring_cache},
      {"R alone is typing", {Key::r}, none, none},
      {"Ctrl+Alt+R is the page's", {Key::r, true, false, true}, none, none},
      {"Ctrl+P", {Key::p, true}, print, print},
      {"Ctrl+Shift+P is the page's", {Key::p, true, true}, none, none},
      {"Ctrl+F", {Key::f, true}, find, find},
      {"F alone is typing", {Key::f}, none, none},
      {"Alt+Left", {Key::left, false, false, true}, back, back},
      {"Alt+Right", {Key::right, false, false, true}, forward, forward},
      {"Left alone moves the caret", {Key::left}, none, none},
      {"Ctrl+Left moves by words", {Key::left, true}, none, none},
      {"Ctrl+=", {Key::plus, true}, none, zoom_in},
      {"Ctrl++ (Shift on most layouts)", {Key::plus, true, true}, none, zoom_in},
      {"Ctrl+-", {Key::minus, true}, none, zoom_out},
      {"Ctrl+0", {Key::zero, true}, none, zoom_reset},
      {"= alone is typing", {Key::plus}, none, none},
      {"Ctrl+Alt+0 is the page's", {Key::zero, true, false, true}, none, none},
      {"other keys", {Key::other, true}, none, none},
  };
  for (const KeyCase& c : cases) {
    // Both settings run for each row, so a row with equal expectations also proves that zoom
    // hotkeys leave that chord alone. EXPECT_EQ lets later rows run after a mismatch.
    EXPECT_EQ(key_action(c.chord, false), c.without_zoom) << c.name;
    EXPECT_EQ(key_action(c.chord, true), c.with_zoom) << c.name;
  }
}

TEST(WheelActionTest, CtrlWheelZoomsOnlyWithZoomHotkeys) {
  // The arguments are Ctrl held, the direction (true zooms in) and zoom hotkeys enabled.
  EXPECT_EQ(wheel_action(true, true, true), KeyAction::zoom_in);
  EXPECT_EQ(wheel_action(true, false, true), KeyAction::zoom_out);
  EXPECT_EQ(wheel_action(false, true, true), std::nullopt);
  EXPECT_EQ(wheel_action(true, true, false), std::nullopt);
  EXPECT_EQ(wheel_action(true, false, false), std::nullopt);
}

TEST(ZoomAfterTest, StepsOfATenthBetweenThirtyAndThreeHundredPercent) {
  // The result lands on a whole tenth: 1.04 zoomed in gives 1.1, not 1.14. At 3.0 and 0.3 a
  // further step changes nothing, and a non-zoom action such as reload keeps the level.
  const std::vector<std::tuple<double, KeyAction, double>> cases = {
      {1.0, KeyAction::zoom_in, 1.1},    {1.0, KeyAction::zoom_out, 0.9},  {1.7, KeyAction::zoom_reset, 1.0},
      {3.0, KeyAction::zoom_in, 3.0},    {0.3, KeyAction::zoom_out, 0.3},  {2.95, KeyAction::zoom_in, 3.0},
      {1.04, KeyAction::zoom_in, 1.1},   {1.0, KeyAction::reload, 1.0},
  };
  for (const auto& [level, action, after] : cases) {
    // Tenths have no exact binary form, hence the tolerance.
    EXPECT_NEAR(zoom_after(level, action), after, 1e-9) << level << " " << static_cast<int>(action);
  }
  // In and out again comes back to where it was.
  EXPECT_NEAR(zoom_after(zoom_after(1.0, KeyAction::zoom_in), KeyAction::zoom_out), 1.0, 1e-9);
}

}  // namespace
}  // namespace virel
