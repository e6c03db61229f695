/*
 * Checks the glob patterns that are matched against labels. A source string is compiled first,
 * which either fails with a reason or gives an OwnedLabelPattern; that object answers matches and
 * exposes its source and tokens through view. The tests follow this path: matching results, the
 * token form of a plain word, refused sources, and patterns that still work after being moved.
 */
#include "core/access/label_pattern.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace virel {
namespace {

// The label is a std::string so that it can hold a NUL byte, while the pattern ends at its first
// NUL.
struct MatchCase {
  const char* pattern;
  std::string label;
  bool matches;
};

TEST(LabelPattern, MatchesTheWholeLabel) {
  // For *aab on aaab, the star first takes nothing and the third letter fails; it then takes one
  // a, and the remaining aab fits. Inside brackets, a ] in first place, also after !, is a member
  // and does not close the set, and a hyphen at either end stands for itself. A backslash makes
  // the next character literal, so the pattern a\0b means the digit 0 and not a NUL.
  const MatchCase cases[] = {
      {"main", "main", true}, {"main", "Main", false}, {"main", "mainx", false}, {"main", "xmain", false},
      {"main", "mai", false}, {"main", "", false}, {"", "", true}, {"", "a", false},
      {"*", "", true}, {"*", "anything", true}, {"**", "a", true},
      {"dialog-*", "dialog-", true}, {"dialog-*", "dialog-about", true}, {"dialog-*", "dialog", false},
      {"*-main", "a-main", true}, {"*-main", "a-main-b", false},
      {"a*b*c", "abc", true}, {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false}, {"a*b*c", "acb", false},
      {"*ab", "aab", true}, {"*aab", "aaab", true},  // the '*' must give back what it took
      {"?", "a", true}, {"?", "", false}, {"?", "ab", false}, {"w??", "w12", true},
      {"?", "\xC3\xA9", false}, {"??", "\xC3\xA9", true},  // '?' is one byte, not one character
      {"[abc]", "b", true}, {"[abc]", "d", false}, {"[abc]", "", false},
      {"win[0-9]", "win7", true}, {"win[0-9]", "winx", false}, {"[a-cx-z]", "y", true}, {"[a-cx-z]", "m", false},
      {"[!0-9]", "x", true}, {"[!0-9]", "5", false}, {"[^a]", "b", true}, {"[^a]", "a", false}, {"[!a]", "", false},
      {"[]a]", "]", true}, {"[!]]", "]", false}, {"[!]]", "x", true}, {"[a-]", "-", true}, {"[-a]", "-", true},
      {"[\\]]", "]", true}, {"[\\!a]", "!", true}, {"[*?]", "*", true}, {"[*?]", "x", false},
      {"\\*", "*", true}, {"\\*", "x", false}, {"a\\?b", "a?b", true}, {"a\\?b", "axb", false},
      {"\\[main]", "[main]", true}, {"\\\\", "\\", true}, {"\\m\\a\\i\\n", "main", true},
      {"a*\\*", "abc*", true}, {"a*\\*", "abc", false},
      {"a\\0b", std::string("a0b"), true}, {"x*", std::string("x\0y", 3), true},
  };
  for (const MatchCase& c : cases) {
    auto pattern = OwnedLabelPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error().message;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << "pattern " << c.pattern << ", label " << c.label;
  }
}

TEST(LabelPattern, ALiteralCompilesToOneLiteralToken) {
  auto pattern = OwnedLabelPattern::compile("main");
  ASSERT_TRUE(pattern);
  // Neighbouring plain characters are merged, so four letters give one token and not four. The
  // count is asserted first because the next lines index into the tokens.
  ASSERT_EQ(pattern->view().tokens.size(), 1u);
  EXPECT_EQ(pattern->view().tokens[0].kind, GlobToken::Kind::literal);
  EXPECT_EQ(pattern->view().tokens[0].literal, "main");
  EXPECT_EQ(pattern->view().source, "main");
}

TEST(LabelPattern, RefusesPatternsThatDoNotCompile) {
  // [] and [!] count as unclosed because a ] in first place is a member of the set, which leaves
  // nothing to end it. A backslash as the last character fails both outside and inside brackets.
  const std::pair<const char*, const char*> cases[] = {
      {"[abc", "never closed"}, {"[", "never closed"}, {"[]", "never closed"}, {"[!]", "never closed"},
      {"a[b-", "never closed"}, {"main\\", "escapes nothing"}, {"[a\\", "escapes nothing"}, {"[z-a]", "backwards"},
  };
  for (const auto& [source, reason] : cases) {
    auto pattern = OwnedLabelPattern::compile(source);
    ASSERT_FALSE(pattern) << source;
    const std::string& message = pattern.error().message;
    // The message must quote the source exactly as written, so that the reader can tell which
    // pattern is wrong.
    EXPECT_NE(message.find(std::string("\"") + source + "\""), std::string::npos) << message;
    EXPECT_NE(message.find(reason), std::string::npos) << message;
  }
}

TEST(LabelPattern, MovedPatternsStillMatch) {
  // Short sources live inside the string object itself; a view into a moved string would dangle.
  std::vector<OwnedLabelPattern> patterns;
  // The pattern objects change place here: each leaves a temporary for the vector, and a growing
  // vector relocates those it holds. Moving the vector afterwards only hands over its buffer.
  for (const char* source : {"a", "b*", "c?", "[d]", "e\\*"}) patterns.push_back(OwnedLabelPattern::compile(source).value());
  std::vector<OwnedLabelPattern> moved = std::move(patterns);
  EXPECT_TRUE(moved[0].matches("a"));
  EXPECT_TRUE(moved[1].matches("bee"));
  EXPECT_TRUE(moved[2].matches("cx"));
  EXPECT_TRUE(moved[3].matches("d"));
  EXPECT_TRUE(moved[4].matches("e*"));
  EXPECT_EQ(moved[4].view().source, "e\\*");
}

}  // namespace
}  // namespace virel
