#include "core/assets/asset_path.h"
#include "core/base/text.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string replaced(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kFffd;
  return out;
}

TEST(AssetPath, AssetKeysUnderWindowsPathRules) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/"},
      {"/", "/"},
      {"./.", "/"},
      {"index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"a//b/./c", "/a/b/c"},
      {"a\\b", "/a/b"},
      {"a/\\/b\\", "/a/b"},
      {"a/../index.html", "/a/../index.html"},  // ".." is kept, so it can never climb out
      {"..", "/.."},
      {"...", "/..."},
      {"C:\\ui\\index.html", "/C:/ui/index.html"},
      {"c:index.html", "/c:/index.html"},
      {"\\\\server\\share\\index.html", "/\\\\server\\share/index.html"},  // the share prefix as written
      {"//server/share/a/./b", "/\\\\server\\share/a/b"},  // its separators as "\", never an empty component
      {"/\\\\server\\share/a", "/\\\\server\\share/a"},  // after a key's leading "/"
      {"\\\\server", "/server"},  // no share: ordinary components
      {"\\\\server\\", "/server"},
  };
  for (const auto& [path, key] : cases) {
    EXPECT_EQ(asset_key(path), key) << path;
    EXPECT_EQ(asset_key(key), key) << "a key is its own key: " << key;  // found by fuzz_asset_key
  }
}

TEST(AssetPath, PercentDecodingThenLossyUtf8) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"/%69ndex.html", "/index.html"},
      {"/a%5Cb", "/a\\b"},
      {"/a%5cb%2F", "/a\\b/"},
      {"%", "%"},  // only % and two hex digits decode
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%4g", "%4g"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"%00", std::string(1, '\0')},
      {"caf%C3%A9", "caf\xC3\xA9"},
      {"\xE6\x96\x87", "\xE6\x96\x87"},  // raw UTF-8 passes through
      {"%E2%82%AC", "\xE2\x82\xAC"},
      {"%FF", replaced(1)},
      {"%C3", replaced(1)},           // cut off by the end
      {"%E2%82x", replaced(1) + "x"},  // one replacement for the maximal subpart E2 82
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%F0%9F%98", replaced(1)},
      {"%C0%AF", replaced(2)},          // overlong: C0 never starts a sequence
      {"%ED%A0%80", replaced(3)},       // a surrogate
      {"%F4%90%80%80", replaced(4)},    // above U+10FFFF
  };
  for (const auto& [escaped, decoded] : cases) EXPECT_EQ(decode_request_path(escaped), decoded) << escaped;
}

// The example of "U+FFFD substitution of maximal subparts" in the Unicode standard, chapter 3.
TEST(AssetPath, Utf8LossyReplacesEachMaximalSubpart) {
  const std::string input = "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64";
  EXPECT_EQ(utf8_lossy(input), "a" + replaced(3) + "b" + replaced(1) + "c" + replaced(2) + "d");
  const std::string valid = "正在连接 Virel 智慧课堂…";
  EXPECT_EQ(utf8_lossy(valid), valid);
}

}  // namespace
}  // namespace virel
