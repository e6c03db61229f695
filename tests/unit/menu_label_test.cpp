/*
 * Checks how menu text with underscore mnemonics and an optional accelerator become one Win32 menu
 * string, and how an accelerator alone is spelled. Both tests walk a table and compare finished
 * labels.
 */
#include "core/window/menu_label.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

// Underscores pair up from the left: in "___x" the first two give a literal underscore and the
// third marks x. One with nothing after it stays as text.
TEST(MenuLabel, MnemonicsAmpersandsTabsAndTheAcceleratorColumn) {
  const struct {
    const char* text;
    const char* accelerator;  // null: none
    const char* label;
  } cases[] = {
      {"_File", nullptr, "&File"},
      {"Select _All", "CmdOrCtrl+A", "Select &All\tCtrl+A"},
      {"snake__case", nullptr, "snake_case"},
      {"___x", nullptr, "_&x"},
      {"ends_", nullptr, "ends_"},
      {"Save & _close", "Ctrl+Shift+S", "Save && &close\tCtrl+Shift+S"},
      {"a\tb", nullptr, "a b"},  // a page's tab never opens the accelerator column
      {"", "F5", "\tF5"},
      {"智慧_课堂", nullptr, "智慧&课堂"},
  };
  for (const auto& c : cases) {
    std::optional<Accelerator> accelerator;
    if (c.accelerator != nullptr) accelerator = parse_accelerator(c.accelerator).value();
    EXPECT_EQ(win32_menu_label(c.text, accelerator), c.label) << c.text;
  }
}

// Shift+Alt+Super comes out as Alt+Shift+Win, so modifiers follow the label's order, not the
// input's.
TEST(MenuLabel, AcceleratorsInWindowsWords) {
  const struct {
    const char* accelerator;
    const char* label;
  } cases[] = {
      {"CmdOrCtrl+Shift+Z", "Ctrl+Shift+Z"}, {"Shift+Alt+Super+Q", "Alt+Shift+Win+Q"},
      {"Ctrl+Escape", "Ctrl+Esc"},           {"Delete", "Del"},
      {"Ctrl+PageDown", "Ctrl+PgDn"},        {"Ctrl+Plus", "Ctrl+Plus"},
      {"Alt+F4", "Alt+F4"},
  };
  for (const auto& c : cases) EXPECT_EQ(accelerator_label(parse_accelerator(c.accelerator).value()), c.label) << c.accelerator;
}

}  // namespace
}  // namespace virel
