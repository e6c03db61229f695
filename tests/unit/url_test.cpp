/*
 * Checks how Url::parse() splits an address and which texts it turns down. The parsed components
 * keep the spelling they came with, while ascii_origin() normalizes when asked. Each result is
 * checked before it is read, since it holds a Url only on success.
 */
#include "core/base/url.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(Url, SplitsAnAddressIntoComponentsAsWritten) {
  // The percent escape %69 must stay three characters in the path, not become the letter i. The
  // "?" and "#" belong to neither query nor fragment.
  auto url = Url::parse("https://User@Virel.Tarvelin.cn:8443/a/%69ndex.html?x=1#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->userinfo, "User");
  EXPECT_EQ(url->host, "Virel.Tarvelin.cn");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a/%69ndex.html");
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "top");
}

TEST(Url, AsciiOrigin) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://virel.tarvelin.cn/index.html", "https://virel.tarvelin.cn"},
      {"HTTPS://Virel.Tarvelin.CN/", "https://virel.tarvelin.cn"},
      {"https://example.com:443/", "https://example.com"},  // the default port is left out
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080"},
      {"http://[::1]:3000", "http://[::1]:3000"},
      {"data:text/html,hi", "null"},
      {"virel://localhost/index.html", "null"},  // not a tuple origin for the URL standard
  };
  for (const auto& [text, origin] : cases) {
    auto url = Url::parse(text);
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(url->ascii_origin(), origin) << text;
  }
}

TEST(Url, NonSpecialSchemesKeepTheirHostAsWritten) {
  auto url = Url::parse("virel://LOCALHOST.");
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->has_authority);
  EXPECT_EQ(url->host, "LOCALHOST.");
  EXPECT_EQ(url->path, "");
  // Without "//" after the colon there is no authority, and the rest is the path.
  auto opaque = Url::parse("about:blank");
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(opaque->has_authority);
  EXPECT_EQ(opaque->path, "blank");
}

TEST(Url, RejectsWhatIsNotAnAbsoluteAddress) {
  // 99999 fails because a port ends at 65535.
  for (const char* text : {"", "null", "localhost", "/index.html", "1http://x", "ht tp://x", "http://", "http:///x",
                           "http://exa mple.com", "http://a\tb", "http://host:99999", "http://host:8x",
                           "https://a%2fb", "http://[zz]/", "http://ex\xc3\xa4mple.com/", "ht_tp://x"}) {
    EXPECT_FALSE(Url::parse(text)) << text;
  }
}

}  // namespace
}  // namespace virel
