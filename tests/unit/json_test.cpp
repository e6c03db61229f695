/*
 * Checks the JSON value type from both ends: what the strict parser accepts or refuses, and what
 * the serializer writes. Parsed values are read through find and the as_ accessors, which hand
 * back pointers, so a test asserts the result before it dereferences it. The two halves are tied
 * together by round trips, where serialized text has to parse again or match its source byte for
 * byte. Bad input has to come back as a failed result with a message.
 */
#include "core/base/json.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace virel {
namespace {

// Builds arrays inside one another with an empty one in the middle: a depth of 3 gives [[[]]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Json, CompactTextRoundTrips) {
  // These texts are already in the exact form the serializer writes, so the comparison can be byte
  // for byte. That fixes several choices: member order and the repeated b are kept, large
  // exponents carry a plus sign, and U+007F stays escaped while é, 中 and the emoji stay as they
  // are.
  for (const char* text : {R"({"label":"main","value":[1,2,3]})", R"([true,false,null,"",[],{}])", R"({"b":1,"a":2,"b":3})",
                           R"([0,-1,1.5,-0.25,2.5e-300,123456789012345,1e+21,1.7976931348623157e+308])",
                           R"(["\"\\\n\t\u0001\u007f","é中😀"])"}) {
    auto parsed = Json::parse(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->serialize(), text);
  }
}

TEST(Json, ReadsValues) {
  auto parsed = Json::parse(" {\"label\" : \"main\",\r\n\t\"value\":[1, 2.5e2, true], \"none\": null} ");
  ASSERT_TRUE(parsed) << parsed.error().message;
  ASSERT_TRUE(parsed->find("label") && parsed->find("label")->as_string());
  EXPECT_EQ(*parsed->find("label")->as_string(), "main");
  const Json::Array* value = parsed->find("value")->as_array();
  ASSERT_TRUE(value);
  // 2.5e2 has to equal the integer 250, so numbers compare by value and not by spelling. The extra
  // parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(*value, (Json::Array{1, 250, true}));
  EXPECT_TRUE(parsed->find("none")->is_null());
  EXPECT_EQ(parsed->find("missing"), nullptr);
  // Looking up a name in something that is not an object gives null, just like a missing name.
  EXPECT_EQ(Json(3).find("label"), nullptr);
}

TEST(Json, ARepeatedNameReadsAsItsLastValue) {
  auto parsed = Json::parse(R"({"a":1,"a":2})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed->find("a"), Json(2));
  // Both members stay stored, and only the lookup prefers the later one; this is what lets a
  // repeated name survive a round trip.
  EXPECT_EQ(parsed->as_object()->size(), 2u);
}

TEST(Json, DecodesEscapes) {
  // The expected strings are UTF-8 bytes. The pair d83d, de00 joins to U+1F600, four bytes. In the
  // last case the first d800 has no partner and becomes U+FFFD, but the second must still be free
  // to pair with dc00, giving U+10000.
  const std::pair<const char*, std::string> cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u4E2D")", "A\xC3\xA9\xE4\xB8\xAD"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},          // a surrogate pair
      {R"("\ud800")", "\xEF\xBF\xBD"},                     // lone high surrogate: U+FFFD
      {R"("\udc00x")", "\xEF\xBF\xBDx"},                   // lone low surrogate
      {R"("\ud800\u0041")", "\xEF\xBF\xBD" "A"},           // high surrogate before a non-surrogate escape
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
  };
  for (const auto& [text, expected] : cases) {
    auto parsed = Json::parse(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().message;
    ASSERT_TRUE(parsed->as_string()) << text;
    EXPECT_EQ(*parsed->as_string(), expected) << text;
  }
}

TEST(Json, RefusesWhatIsNotStrictJson) {
  // The element type is std::string because one case holds a NUL inside its quotes; the explicit
  // length of 5 keeps the bytes after it. 1e400 is well-formed but beyond the range of a double,
  // and is refused rather than turned into infinity.
  const std::string cases[] = {
      "", "   ", "{", "[1,2", R"({"a":)", R"("abc)", "tru", "nul",   // truncated
      "[1] x", "{} {}", "1 2",                                         // trailing garbage
      R"({"a":1,})", "[1,]", "[,1]", R"({"a" 1})", R"({a:1})", "{'a':1}",
      "01", "-01", "1.", ".5", "-", "+1", "1e", "1e+", "0x10", "NaN", "Infinity", "1e400",
      "/* c */ 1", "1 // c",
      R"("\x")", R"("\u12g4")", R"("\u12")", R"("\)",                 // bad escapes
      "\"a\tb\"", std::string("\"a\0b\"", 5),                          // raw control characters
      "\xEF\xBB\xBF" "1",                                              // a byte order mark
      "\"\xFF\"", "\"\xC3\x28\"", "\"\xC0\xAF\"", "\"\xE0\x80\xAF\"",  // invalid UTF-8, overlong forms
      "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE4\xB8\"",      // a surrogate, above U+10FFFF, cut short
  };
  for (const std::string& text : cases) {
    auto parsed = Json::parse(text);
    EXPECT_FALSE(parsed) << "accepted: " << text;
  }
}

TEST(Json, ErrorsSayWhereTheInputWentWrong) {
  // Counting from zero, the closing brace that stands where a value should be is byte 10: the
  // bracket is byte 5, and 1,2, fills bytes 6 to 9.
  auto parsed = Json::parse(R"({"a":[1,2,}])");
  ASSERT_FALSE(parsed);
  EXPECT_NE(parsed.error().message.find("at byte 10"), std::string::npos) << parsed.error().message;
}

TEST(Json, NestingIsLimited) {
  // The limit is inclusive: exactly kMaxDepth levels pass and one more fails.
  EXPECT_TRUE(Json::parse(nested(Json::kMaxDepth)));
  EXPECT_FALSE(Json::parse(nested(Json::kMaxDepth + 1)));
  EXPECT_FALSE(Json::parse(std::string(Json::kMaxDepth + 1, '{')));
  // Far deeper input is refused at the limit, not by exhausting the stack.
  EXPECT_FALSE(Json::parse(std::string(1'000'000, '[')));
  std::string objects;
  // The loop runs to kMaxDepth inclusive, so it opens one object too many. The names, the inner 1
  // and the matching braces make the text valid in all but its depth.
  for (std::size_t i = 0; i <= Json::kMaxDepth; ++i) objects += R"({"a":)";
  EXPECT_FALSE(Json::parse(objects + "1" + std::string(Json::kMaxDepth + 1, '}')));
}

TEST(Json, WritesNumbersAsJavaScriptReadsThem) {
  // Negative zero loses its sign, and plain digits give way to an exponent at 1e21.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal is already
  // 9007199254740992 before it is written. NaN and the infinities have no JSON form and become
  // null.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"}, {-0.0, "0"}, {42, "42"}, {-7, "-7"}, {1e20, "100000000000000000000"}, {1e21, "1e+21"},
      {0.1, "0.1"}, {9007199254740993.0, "9007199254740992"},
      {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"}, {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(Json(number).serialize(), text) << number;
}

TEST(Json, WritesHostTextsAsValidJson) {
  // The literal is split after \xFF because b is a hex digit and would otherwise be read as part
  // of the escape.
  const std::pair<std::string, const char*> cases[] = {
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"\x01\x1f\x7f\n", R"("\u0001\u001f\u007f\n")"},
      {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},  // bytes that are not UTF-8 become U+FFFD
  };
  for (const auto& [text, json] : cases) {
    EXPECT_EQ(Json(text).serialize(), json);
    EXPECT_TRUE(Json::parse(Json(text).serialize()));
  }
  EXPECT_EQ((Json(Json::Object{{"ok", true}, {"size", 3}, {"list", Json::Array{nullptr, "x"}}}).serialize()),
            R"({"ok":true,"size":3,"list":[null,"x"]})");
}

}  // namespace
}  // namespace virel
