/*
 * Runs parse_accelerator over two tables: texts that must give an exact set of modifiers and one
 * key, and texts that must fail with an exact message.
 */
#include "core/window/accelerator.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(Accelerator, ParsesModifiersAndOneKey) {
  struct Case {
    const char* text;
    Accelerator parsed;
  };
  // Fields left out keep their defaults, so comparing whole values also catches a modifier set by
  // mistake. Names come out in one spelling: z as Z, Esc as Escape.
  const Case cases[] = {
      {"CmdOrCtrl+Q", {.control = true, .key = "Q"}},
      {"ctrl+shift+z", {.control = true, .shift = true, .key = "Z"}},
      {"Alt+F4", {.alt = true, .key = "F4"}},
      {"Super+Esc", {.super = true, .key = "Escape"}},
      {"F24", {.key = "F24"}},
      {"Control+PageDown", {.control = true, .key = "PageDown"}},
      {"Ctrl+Plus", {.control = true, .key = "Plus"}},
      {"Shift+7", {.shift = true, .key = "7"}},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
    EXPECT_EQ(*parsed, c.parsed) << c.text;
  }
}

TEST(Accelerator, RefusesWhatNamesNoKey) {
  // Plus signs only separate, so "Ctrl++" has no key and the plus key is written "Plus". Function
  // keys end at F24 and take no leading zero.
  const std::pair<const char*, const char*> cases[] = {
      {"", "the accelerator  must be 1 to 64 characters"},
      {"Ctrl+", "the accelerator Ctrl+ names no key"},
      {"Ctrl++", "the accelerator Ctrl++ names no key"},
      {"Hyper+A", "the accelerator Hyper+A has an unknown modifier: Hyper"},
      {"Ctrl+F25", "the accelerator Ctrl+F25 names an unknown key: F25"},
      {"Ctrl+F01", "the accelerator Ctrl+F01 names an unknown key: F01"},
      {"Ctrl+é", "the accelerator Ctrl+é names an unknown key: é"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message, message);
  }
}

}  // namespace
}  // namespace virel
