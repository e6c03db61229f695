/*
 * Checks how a command request is read: the page address from its Origin header, the invoke key
 * against its hex text, and the command name from the path. Each function is called directly on
 * values written in the test, so the tests share no state and need no order. Refusals are compared
 * by their exact message, accepted addresses by putting their parts together again.
 */
#include "core/bridge/command_request.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(CommandRequest, OriginHeaderRefusalsUseTheirExactTexts) {
  // The messages show the order of the checks: control bytes and broken UTF-8 are refused as no
  // string before the value is parsed as an address. The explicit length 18 keeps the final NUL in
  // its row; without it the text would end after 17 bytes and be a valid address.
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {std::nullopt, "missing Origin header"},
      {"\xFF", "Origin header value must be a string"},
      {"http://a\xC3\x28", "Origin header value must be a string"},   // invalid UTF-8
      {"http://a\xED\xA0\x80", "Origin header value must be a string"},  // an encoded surrogate
      {"http://a\x01", "Origin header value must be a string"},
      {"http://a\t", "Origin header value must be a string"},
      {"http://a\x7F", "Origin header value must be a string"},
      {"http://a\xC2\x85", "Origin header value must be a string"},   // U+0085, a C1 control
      {std::string("virel://localhost\0", 18), "Origin header value must be a string"},
      {"null", "Origin header is not a valid URL"},  // sandboxed and data: frames
      {"", "Origin header is not a valid URL"},
      {"localhost", "Origin header is not a valid URL"},
      {"http://ex\xC3\xA4mple.com", "Origin header is not a valid URL"},  // text, but no ASCII host
      {"https://a b", "Origin header is not a valid URL"},  // a space is text, but no URL holds one
  };
  for (const auto& [value, message] : cases) {
    auto url = read_origin_header(value ? std::optional<std::string_view>(*value) : std::nullopt);
    ASSERT_FALSE(url) << value.value_or("(absent)");
    EXPECT_EQ(url.error().message, message) << value.value_or("(absent)");
  }
}

TEST(CommandRequest, OriginHeaderGivesThePageAddress) {
  for (const char* value : {"virel://localhost", "https://virel.tarvelin.cn", "http://127.0.0.1:8080"}) {
    auto url = read_origin_header(value);
    ASSERT_TRUE(url) << value;
    // A port is added only when the address names one, so a default such as 443 filled in for the
    // https row would fail here.
    EXPECT_EQ(url->scheme + "://" + url->host + (url->port ? ":" + std::to_string(*url->port) : ""), value);
  }
}

TEST(CommandRequest, InvokeKeyMatchesOnlyItsLowercaseHex) {
  const InvokeKey key({0x00, 0x01, 0x7f, 0x80, 0xab, 0xcd, 0xef, 0xff, 0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe});
  const std::string hex = "00017f80abcdefff1032547698badcfe";
  EXPECT_EQ(key.hex(), hex);
  EXPECT_TRUE(key.matches(hex));
  std::string last_differs = hex;
  // The last byte is 0xfe, so changing its final digit from 'e' to 'f' leaves a well-formed key
  // that is wrong in one digit.
  last_differs.back() = 'f';
  std::string first_differs = hex;
  first_differs.front() = '1';
  for (const std::string& other : {std::string("00017F80ABCDEFFF1032547698BADCFE"), last_differs, first_differs,
                                   hex.substr(0, 31), hex + "0", std::string(), std::string(32, '0')}) {
    EXPECT_FALSE(key.matches(other)) << other;
  }
}

TEST(CommandRequest, CommandNameIsThePercentDecodedPath) {
  const std::pair<const char*, std::string> cases[] = {
      {"/plugin%3Awindow%7Ctitle", "plugin:window|title"},
      {"/plugin%3awindow%7ctitle", "plugin:window|title"},
      {"/plugin:window|title", "plugin:window|title"},
      {"/greet", "greet"},
      {"/a%2Fb/c", "a/b/c"},
      {"/%E4%B8%AD", "\xE4\xB8\xAD"},
      {"/%FF", "\xFF"},  // raw bytes, never replaced
      {"/%00x", std::string("\0x", 2)},
      {"/%zz%4%", "%zz%4%"},  // invalid escapes are kept as written
      {"/%%41", "%A"},
      {"/", ""},
      {"", ""},
      {"//x", "/x"},  // only one leading '/' is dropped
  };
  // In "/%%41" the first '%' is not followed by two hex digits and stays, then "%41" becomes 'A',
  // giving "%A". Names are compared as std::string, so an embedded NUL counts.
  for (const auto& [path, name] : cases) EXPECT_EQ(command_name_from_path(path), name) << path;
}

}  // namespace
}  // namespace virel
