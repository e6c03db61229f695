#include "core/assets/asset_origin.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(AssetOrigin, SerialisesInEachForm) {
  const AssetOrigin custom{AssetOriginForm::custom_scheme, "virel"};
  EXPECT_EQ(custom.serialize(), "virel://localhost");
  EXPECT_EQ(custom.for_protocol("virel-ipc").serialize(), "virel-ipc://localhost");
  AssetOrigin host{AssetOriginForm::http_host, "virel"};
  EXPECT_EQ(host.serialize(), "http://virel.localhost");
  host.https = true;
  EXPECT_EQ(host.serialize(), "https://virel.localhost");
}

// Only the origin itself is routed to the asset protocol: a prefix test would also capture real
// hosts that begin with the protocol's name and serve them local content under their own origin.
TEST(AssetOrigin, OwnsExactlyItsSchemeHostAndPort) {
  struct Case {
    AssetOriginForm form;
    const char* url;
    bool owned;
  };
  const Case cases[] = {
      {AssetOriginForm::custom_scheme, "virel://localhost", true},
      {AssetOriginForm::custom_scheme, "virel://localhost/index.html?x#y", true},
      {AssetOriginForm::custom_scheme, "virel://localhost.evil.test/", false},
      {AssetOriginForm::custom_scheme, "virel://localhost:8080/", false},
      {AssetOriginForm::custom_scheme, "virel://LOCALHOST/", false},
      {AssetOriginForm::custom_scheme, "virel://localhost./", false},
      {AssetOriginForm::custom_scheme, "virel://user@localhost/", false},
      {AssetOriginForm::custom_scheme, "virel:localhost", false},
      {AssetOriginForm::custom_scheme, "http://virel.localhost/", false},
      {AssetOriginForm::http_host, "http://virel.localhost/index.html", true},
      {AssetOriginForm::http_host, "http://virel.localhost:80/", true},  // the default port is no port
      {AssetOriginForm::http_host, "http://virel.example.com/", false},
      {AssetOriginForm::http_host, "http://virel.localhost.evil.test/", false},
      {AssetOriginForm::http_host, "http://virel.localhost:8080/", false},
      {AssetOriginForm::http_host, "https://virel.localhost/", false},  // not with the http form
      {AssetOriginForm::http_host, "http://other.localhost/", false},
  };
  for (const Case& c : cases) {
    const AssetOrigin origin{c.form, "virel"};
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(origin.owns(*url), c.owned) << c.url;
  }
}

}  // namespace
}  // namespace virel
