/*
 * Checks which page addresses count as the shell's own and which are remote. Each test builds a
 * LocalOrigins from the asset origin, an optional address base and the served protocols, then
 * classifies parsed addresses against it. A local page carries no address, while a remote one
 * keeps its parsed address and yields its origin as text.
 */
#include "core/access/page_origin.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

struct OriginCase {
  const char* address;
  bool local;
};

void expect_classified(const LocalOrigins& local, std::initializer_list<OriginCase> cases) {
  for (const OriginCase& c : cases) {
    auto url = Url::parse(c.address);
    ASSERT_TRUE(url) << c.address;
    const PageOrigin origin = classify_page_origin(*url, local);
    EXPECT_EQ(origin.is_local(), c.local) << c.address;
    // The address pointer is null exactly when the page is local, so callers must check before
    // following it.
    EXPECT_EQ(origin.address() != nullptr, !c.local) << c.address;
  }
}

// The match is exact: upper case, a trailing dot or any port makes the address remote, even where
// a browser would treat the spelling as the same host.
TEST(PageOrigin, OnlyTheAssetOriginItselfIsLocalInTheCustomSchemeForm) {
  const LocalOrigins local{{AssetOriginForm::custom_scheme, "virel"}, std::nullopt, {"virel"}};
  expect_classified(local, {
                               {"virel://localhost", true},
                               {"virel://localhost/index.html?x#y", true},
                               {"virel://localhost:8080", false},
                               {"virel://localhost.evil.test", false},
                               {"virel://LOCALHOST", false},
                               {"virel://localhost.", false},
                               {"VIREL://localhost", false},
                               {"virel://evil.test", false},
                               {"virel:localhost", false},
                               {"http://virel.localhost", false},  // the other form is not this origin
                               {"https://virel.tarvelin.cn", false},
                               {"http://127.0.0.1:8080", false},
                               {"http://localhost", false},
                           });
}

// Both http and https are accepted for the host, but wss is not, and neither is the custom scheme
// form of the same name.
TEST(PageOrigin, OnlyTheAssetOriginItselfIsLocalInTheHttpHostForm) {
  const LocalOrigins local{{AssetOriginForm::http_host, "virel"}, std::nullopt, {"virel"}};
  expect_classified(local, {
                               {"http://virel.localhost", true},
                               {"https://virel.localhost/index.html", true},  // R follows the page's https
                               {"http://virel.localhost.evil.test", false},
                               {"http://VIREL.LOCALHOST", false},
                               {"http://virel.localhost.", false},
                               {"HTTP://virel.localhost", false},
                               {"http://virel.localhost:8080", false},
                               {"wss://virel.localhost", false},
                               {"virel://localhost", false},
                               {"http://localhost", false},
                           });
}

TEST(PageOrigin, ServedProtocolsAreLocalInTheAssetOriginsForm) {
  const LocalOrigins custom{{AssetOriginForm::custom_scheme, "virel"}, std::nullopt, {"virel", "media"}};
  expect_classified(custom, {{"media://localhost/a.png", true}, {"media://localhost:1", false}, {"http://media.localhost", false},
                             {"other://localhost", false}});
  const LocalOrigins http{{AssetOriginForm::http_host, "virel"}, std::nullopt, {"virel", "media"}};
  expect_classified(http, {{"http://media.localhost", true}, {"https://media.localhost", true}, {"media://localhost", false},
                           {"http://other.localhost", false}});
}

TEST(PageOrigin, AnAddressBaseMakesItsOriginLocal) {
  // Only the base's scheme, host and port count, so /other is local although the base's path is
  // /app/. Leaving out the port means 80, not 5173, and the asset origin stays local beside the
  // base.
  const LocalOrigins local{{AssetOriginForm::custom_scheme, "virel"}, *Url::parse("http://localhost:5173/app/"), {"virel"}};
  expect_classified(local, {{"http://localhost:5173/other", true}, {"http://localhost:5174", false}, {"http://localhost", false},
                            {"https://localhost:5173", false}, {"virel://localhost", true}});
}

TEST(PageOrigin, ARemoteOriginCarriesItsAddressAndOrigin) {
  const LocalOrigins local{{AssetOriginForm::custom_scheme, "virel"}, std::nullopt, {"virel"}};
  // The origin drops path and query but keeps a port that is not the scheme's default, and an IPv6
  // host keeps its brackets.
  const std::pair<const char*, const char*> cases[] = {
      {"https://virel.tarvelin.cn/index.html", "https://virel.tarvelin.cn"},
      {"http://127.0.0.1:8080/x?y", "http://127.0.0.1:8080"},
      {"https://example.com:443/", "https://example.com"},  // the default port is not part of it
      {"http://[::1]:3000", "http://[::1]:3000"},
      {"virel://localhost.evil.test", "virel://localhost.evil.test"},
  };
  for (const auto& [address, origin] : cases) {
    const PageOrigin page = classify_page_origin(*Url::parse(address), local);
    ASSERT_FALSE(page.is_local()) << address;
    EXPECT_EQ(page.origin(), origin);
    EXPECT_EQ(page.address()->path, Url::parse(address)->path);
  }
  EXPECT_EQ(PageOrigin::local().origin(), "");
}

}  // namespace
}  // namespace virel
