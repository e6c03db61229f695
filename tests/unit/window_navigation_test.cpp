#include "core/policy/window_navigation.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

const AssetOrigin kAssets{AssetOriginForm::custom_scheme, "virel"};
constexpr const char* kPage = "https://virel.tarvelin.cn/lesson/1";

struct LoadCase {
  const char* what;
  MainFrameLoad load;
  bool allowed;
};

TEST(TopNavigation, OnlyThePagesOwnOriginOrAnActOfThePersonReplacesIt) {
  const LoadCase cases[] = {
      // The classroom page itself, with its Referer, to its own origin or elsewhere.
      {"own page", {"https://virel.tarvelin.cn/lesson/2", "https://virel.tarvelin.cn/lesson/1", "same-origin"}, true},
      {"own page, origin only", {"https://login.tarvelin.cn/", "https://virel.tarvelin.cn/", "same-site"}, true},
      {"own page, to another site", {"https://example.com/", "https://virel.tarvelin.cn/", "cross-site"}, true},
      {"own page, default port", {"https://virel.tarvelin.cn/x", "https://VIREL.tarvelin.cn:443/", "same-origin"}, true},
      // The page hides its Referer: Sec-Fetch-Site still names its origin for its own addresses.
      {"hidden, own origin", {"https://virel.tarvelin.cn/lesson/2", std::nullopt, "same-origin"}, true},
      {"hidden, another site", {"https://example.com/", std::nullopt, "cross-site"}, false},
      {"hidden, a sibling site", {"https://login.tarvelin.cn/", std::nullopt, "same-site"}, false},
      {"hidden, claims same-origin for another origin", {"https://example.com/", std::nullopt, "same-origin"}, false},
      {"hidden, no header at all", {"https://virel.tarvelin.cn/lesson/2", std::nullopt, std::nullopt}, false},
      // No document started the load: the shell's own loads, reloads, history steps.
      {"no initiator", {"https://virel.tarvelin.cn/", std::nullopt, "none"}, true},
      {"no initiator, upper case", {"https://example.com/", std::nullopt, "None"}, true},
      // A frame of another origin: its own address or origin, or nothing when it hides it.
      {"frame origin", {"https://virel.tarvelin.cn/quiz", "https://video.example/", "cross-site"}, false},
      {"frame address", {"https://evil.example/", "https://video.example/embed?id=1", "cross-site"}, false},
      {"frame of a sibling site", {"https://virel.tarvelin.cn/", "https://cdn.tarvelin.cn/", "same-site"}, false},
      {"frame on another port", {"https://virel.tarvelin.cn/", "https://virel.tarvelin.cn:8443/", "same-site"}, false},
      {"frame over http", {"https://virel.tarvelin.cn/", "http://virel.tarvelin.cn/", "same-site"}, false},
      {"frame with a look-alike host", {"https://virel.tarvelin.cn/", "https://virel.tarvelin.cn.evil.test/", "cross-site"}, false},
      {"opaque referrer", {"https://virel.tarvelin.cn/", "data:text/html,x", "cross-site"}, false},
      {"garbage referrer", {"https://virel.tarvelin.cn/", "not a url", "same-origin"}, false},
      // A Referer naming another origin outweighs the header: the engine knows who started it.
      {"referrer of another origin, same-origin claim", {"https://virel.tarvelin.cn/x", "https://video.example/", "same-origin"}, false},
      // A navigation that vouched for its load: the person clicked in the frame, a reload.
      {"vouched", {"https://evil.example/", "https://video.example/", "cross-site", true}, true},
  };
  for (const auto& [what, load, allowed] : cases) {
    EXPECT_EQ(may_replace_main_page(load, kPage, kAssets), allowed) << what;
  }
}

TEST(TopNavigation, OpaqueAndLocalPages) {
  // Before the window shows anything there is nothing to navigate away from.
  EXPECT_TRUE(may_replace_main_page({"https://virel.tarvelin.cn/", std::nullopt, std::nullopt}, "", kAssets));
  // The failure page's origin is opaque: only the shell's own loads replace it.
  EXPECT_FALSE(may_replace_main_page({"https://evil.example/", "about:virel-failure", "cross-site"},
                                     "about:virel-failure", kAssets));
  EXPECT_FALSE(may_replace_main_page({"data:text/html,x", "data:text/html,y", "same-origin"}, "data:text/html,y", kAssets));
  EXPECT_TRUE(may_replace_main_page({"https://virel.tarvelin.cn/", std::nullopt, "none"}, "about:virel-failure", kAssets));
  // Local pages are of the asset origin; a look-alike of it is not.
  const char* local = "virel://localhost/index.html";
  EXPECT_TRUE(may_replace_main_page({"virel://localhost/help.html", "virel://localhost/index.html", std::nullopt}, local, kAssets));
  EXPECT_TRUE(may_replace_main_page({"virel://localhost/help.html", std::nullopt, "same-origin"}, local, kAssets));
  EXPECT_FALSE(may_replace_main_page({"virel://localhost/help.html", "virel://localhost.evil.test/", std::nullopt}, local, kAssets));
  EXPECT_FALSE(may_replace_main_page({"virel://localhost/help.html", "https://video.example/", "cross-site"}, local, kAssets));
  EXPECT_FALSE(may_replace_main_page({"other://localhost/x", "other://localhost/y", "same-origin"}, "other://localhost/y", kAssets));
  // The engine sends no headers with requests of the asset origin: its pages are allowed, nothing else is.
  EXPECT_TRUE(may_replace_main_page({"virel://localhost/index.html", std::nullopt, std::nullopt}, kPage, kAssets));
  EXPECT_TRUE(may_replace_main_page({"virel://localhost/help.html", std::nullopt, std::nullopt}, local, kAssets));
  EXPECT_FALSE(may_replace_main_page({"virel://localhost.evil.test/", std::nullopt, std::nullopt}, kPage, kAssets));
  EXPECT_FALSE(may_replace_main_page({"other://x/", std::nullopt, std::nullopt}, kPage, kAssets));
}

TEST(TopNavigation, WhichNavigationsVouchForTheirLoad) {
  const std::tuple<NavigationKind, bool, bool> cases[] = {
      {NavigationKind::link, true, true},          {NavigationKind::link, false, false},
      {NavigationKind::form, true, true},          {NavigationKind::form, false, false},
      {NavigationKind::other, true, true},         {NavigationKind::other, false, false},
      {NavigationKind::back_forward, false, true}, {NavigationKind::reload, false, true},
      {NavigationKind::form_resubmitted, false, true},
  };
  for (const auto& [kind, gesture, vouches] : cases) {
    EXPECT_EQ(vouches_for_load(kind, gesture), vouches) << static_cast<int>(kind) << " " << gesture;
  }
}

TEST(TopNavigation, AVoucherIsUsedOnceAndNeverOutlivesItsPage) {
  VouchedLoads vouched;
  vouched.add("https://virel.tarvelin.cn/quiz#start");
  vouched.add("https://virel.tarvelin.cn/quiz");
  EXPECT_FALSE(vouched.take("https://virel.tarvelin.cn/qui"));
  EXPECT_FALSE(vouched.take("https://virel.tarvelin.cn/quiz?x"));
  EXPECT_TRUE(vouched.take("https://virel.tarvelin.cn/quiz"));  // requests carry no fragment
  EXPECT_TRUE(vouched.take("https://virel.tarvelin.cn/quiz#again"));
  EXPECT_FALSE(vouched.take("https://virel.tarvelin.cn/quiz"));

  vouched.add("https://virel.tarvelin.cn/a");
  vouched.clear();
  EXPECT_FALSE(vouched.take("https://virel.tarvelin.cn/a"));

  // Only the last few are kept: a frame that navigates itself on every click cannot pile them up.
  for (std::size_t i = 0; i <= VouchedLoads::kLimit; ++i) vouched.add("https://video.example/" + std::to_string(i));
  EXPECT_FALSE(vouched.take("https://video.example/0"));
  EXPECT_TRUE(vouched.take("https://video.example/1"));
  EXPECT_TRUE(vouched.take("https://video.example/" + std::to_string(VouchedLoads::kLimit)));
}

}  // namespace
}  // namespace virel
