#include "core/policy/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace virel {
namespace {

using ::testing::HasSubstr;

TEST(CommandLine, TakesNothingButTheForgetSwitch) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool forget;
  };
  const Case cases[] = {
      {{}, false},
      {{"--forget-permissions"}, true},
      {{"--forget-permissions", "--forget-permissions"}, true},
  };
  for (const Case& c : cases) {
    auto options = parse_command_line(c.arguments);
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_EQ(options->forget_permissions, c.forget);
  }
}

TEST(CommandLine, RefusesEverythingElseAndSaysWhatItTakes) {
  struct Case {
    std::vector<std::string_view> arguments;
    const char* shown;
  };
  const Case cases[] = {
      {{"--help"}, "\"--help\""},
      {{"https://evil.test/"}, "\"https://evil.test/\""},  // the client never opens an address it is given
      {{"--forget-permissions", "-v"}, "\"-v\""},
      {{"--forget-permissions=yes"}, "\"--forget-permissions=yes\""},
      {{""}, "\"\""},
      {{"\x1b[2J"}, "(not printable)"},  // no control sequence reaches the terminal
      {{"\xff"}, "(not printable)"},
  };
  for (const Case& c : cases) {
    auto options = parse_command_line(c.arguments);
    ASSERT_FALSE(options) << c.shown;
    EXPECT_THAT(options.error().message, HasSubstr(std::string("unknown argument ") + c.shown));
    EXPECT_THAT(options.error().message, HasSubstr("--forget-permissions"));
  }
}

}  // namespace
}  // namespace virel

namespace virel {
namespace {

// Windows starts programs with arguments of its own: there every argument but the switch is ignored,
// and the switch still counts.
TEST(CommandLine, WhereUnknownArgumentsAreIgnoredOnlyTheSwitchCounts) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool forget;
  };
  const Case cases[] = {
      {{"/prefetch:1"}, false},
      {{"foo", "--help", "\xff"}, false},
      {{"/prefetch:1", "--forget-permissions"}, true},
      {{"--forget-permissions=yes"}, false},
  };
  for (const Case& c : cases) {
    auto options = parse_command_line(c.arguments, UnknownArguments::ignored);
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_EQ(options->forget_permissions, c.forget);
  }
}

}  // namespace
}  // namespace virel
