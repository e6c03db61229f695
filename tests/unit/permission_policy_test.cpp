/*
 * Checks the rules that turn a page's address, the kinds it wants and the remembered answers into
 * allow, deny or ask. A page must first have a trustworthy origin; without one it is refused
 * whatever is remembered. A decision to ask carries the origin and the kinds still open, from
 * which permission_prompt words the question and remember_answer records the reply. The remembered
 * answers belong to the caller and are passed to each call, so an answer recorded by one step
 * decides the next.
 */
#include "core/policy/permission_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace virel {
namespace {

using Kinds = std::vector<SitePermission>;
constexpr auto camera = SitePermission::camera;
constexpr auto microphone = SitePermission::microphone;
constexpr auto screen = SitePermission::screen;
constexpr auto notifications = SitePermission::notifications;

// Makes the custom scheme with host localhost the asset origin, which is why that page counts as
// trustworthy in the tables below.
const AssetOrigin kAssets{AssetOriginForm::custom_scheme, "virel"};

Url url(const char* text) {
  auto parsed = Url::parse(text);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a bad address is reported
  // here and an empty Url lets the test run on.
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : Url{};
}

TEST(PermissionPolicy, OnlyTrustworthyOriginsMayBeGranted) {
  // A null origin means the page must be refused. Otherwise the second column is the normalised
  // origin: lower case, without the path, and without port 443 for https, while 8443 stays. Plain
  // http passes only for loopback hosts, where an address needs four octets in range and the first
  // must be 127. Every row has to parse, so the null rows show a refusal by the policy and not by
  // the URL parser.
  const std::pair<const char*, const char*> cases[] = {
      {"https://virel.tarvelin.cn/index.html", "https://virel.tarvelin.cn"},
      {"HTTPS://Virel.Tarvelin.CN:443/", "https://virel.tarvelin.cn"},
      {"https://virel.tarvelin.cn:8443/", "https://virel.tarvelin.cn:8443"},
      {"virel://localhost/index.html", "virel://localhost"},
      {"http://127.0.0.1:47851/index.html", "http://127.0.0.1:47851"},
      {"http://127.1.2.3/", "http://127.1.2.3"},
      {"http://localhost:8080/", "http://localhost:8080"},
      {"http://app.localhost/", "http://app.localhost"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
      {"http://virel.tarvelin.cn/", nullptr},   // plain http on the network
      {"http://127.0.0.1.evil.test/", nullptr},
      {"http://128.0.0.1/", nullptr},
      {"http://127.0.0/", nullptr},
      {"http://127.0.0.256/", nullptr},
      {"http://localhost.evil.test/", nullptr},
      {"virel://localhost.evil.test/", nullptr},  // a look-alike of the asset origin
      {"virel://user@localhost/", nullptr},
      {"file:///home/ada/page.html", nullptr},
      {"data:text/html,hi", nullptr},
      {"about:blank", nullptr},
      {"ws://127.0.0.1/", nullptr},
  };
  for (const auto& [page, origin] : cases) {
    const auto trustworthy = trustworthy_origin(url(page), kAssets);
    // Kept apart from the other branch because building a std::string from a null pointer is
    // undefined.
    if (origin == nullptr) {
      EXPECT_EQ(trustworthy, std::nullopt) << page;
    } else {
      EXPECT_EQ(trustworthy, std::optional<std::string>(origin)) << page;
    }
  }
}

TEST(PermissionPolicy, RememberedAnswersDecideAndTheRestIsAsked) {
  PermissionDecisions remembered;
  remembered.remember("https://a.test", camera, PermissionAnswer::allow);
  remembered.remember("https://a.test", screen, PermissionAnswer::allow);  // not honoured: always asked
  remembered.remember("https://b.test", microphone, PermissionAnswer::deny);
  remembered.remember("https://b.test", notifications, PermissionAnswer::allow);

  // The asked kinds are those the person must still answer, and stay empty unless the outcome is
  // ask.
  struct Case {
    const char* page;
    Kinds kinds;
    PermissionOutcome outcome;
    Kinds asked;
  };
  // With camera allowed and microphone unanswered, a.test is asked about the microphone alone. On
  // b.test the camera is unanswered but the microphone is denied, so the request is refused
  // without a question. A request for no kinds is denied even on a trustworthy page.
  const Case cases[] = {
      {"https://a.test/x", {camera}, PermissionOutcome::allow, {}},
      {"https://a.test/x", {camera, microphone}, PermissionOutcome::ask, {microphone}},
      {"https://a.test/x", {screen}, PermissionOutcome::ask, {screen}},
      {"https://b.test/", {camera, microphone}, PermissionOutcome::deny, {}},  // one refusal refuses all
      {"https://b.test/", {notifications}, PermissionOutcome::allow, {}},
      {"https://c.test/", {camera, microphone}, PermissionOutcome::ask, {camera, microphone}},
      {"https://a.test.evil.test/", {camera}, PermissionOutcome::ask, {camera}},  // answers are per origin
      {"http://a.test/", {camera}, PermissionOutcome::deny, {}},                    // never asked
      {"http://a.test/", {notifications}, PermissionOutcome::deny, {}},
      {"https://a.test/", {}, PermissionOutcome::deny, {}},
  };
  for (const Case& c : cases) {
    const PermissionDecision decision = decide_permission(url(c.page), c.kinds, remembered, kAssets);
    EXPECT_EQ(decision.outcome, c.outcome) << c.page;
    EXPECT_EQ(decision.asked, c.asked) << c.page;
  }
}

TEST(PermissionPolicy, AnswersAreRememberedExceptForTheScreen) {
  PermissionDecisions remembered;
  const Kinds both{camera, microphone};
  const PermissionDecision asked = decide_permission(url("https://a.test/"), both, remembered, kAssets);
  // True reports that the remembered answers changed. One reply covers both asked kinds, and it
  // holds for another path of the same origin.
  EXPECT_TRUE(remember_answer(remembered, asked, PermissionAnswer::allow));
  EXPECT_EQ(decide_permission(url("https://a.test/other"), both, remembered, kAssets).outcome, PermissionOutcome::allow);

  // The screen is asked again next time, so there is nothing to write down.
  const Kinds share{screen};
  EXPECT_FALSE(
      remember_answer(remembered, decide_permission(url("https://a.test/"), share, remembered, kAssets), PermissionAnswer::deny));
  // Not even a refusal is kept for the screen, so the next request gives ask again and not deny.
  EXPECT_EQ(remembered.find("https://a.test", screen), std::nullopt);
  EXPECT_EQ(decide_permission(url("https://a.test/"), share, remembered, kAssets).outcome, PermissionOutcome::ask);

  // A decision that was not asked changes nothing.
  EXPECT_FALSE(
      remember_answer(remembered, decide_permission(url("http://a.test/"), both, remembered, kAssets), PermissionAnswer::deny));
  EXPECT_EQ(remembered.find("http://a.test", camera), std::nullopt);
}

TEST(PermissionPolicy, DeviceNamesFollowTheCaptureAnswers) {
  PermissionDecisions remembered;
  // With nothing remembered the answer is a plain no; there is no outcome here that leads to a
  // question.
  EXPECT_FALSE(may_list_capture_devices(url("https://a.test/"), remembered, kAssets));
  remembered.remember("https://a.test", microphone, PermissionAnswer::allow);
  remembered.remember("http://a.test", microphone, PermissionAnswer::allow);  // a forged entry
  // An allowed microphone is enough by itself; the camera has no answer here.
  EXPECT_TRUE(may_list_capture_devices(url("https://a.test/"), remembered, kAssets));
  // The stored allow does not help, because plain http on this host gives no trustworthy origin.
  EXPECT_FALSE(may_list_capture_devices(url("http://a.test/"), remembered, kAssets));
  EXPECT_FALSE(may_list_capture_devices(url("https://b.test/"), remembered, kAssets));
}

TEST(PermissionPolicy, ThePromptNamesTheSiteAndWhatItWants) {
  struct Case {
    const char* origin;
    Kinds kinds;
    const char* chinese;
    const char* english;
  };
  // The https scheme is left out of the site's name, while other schemes are shown in full and a
  // port is kept. Two kinds are joined into one sentence, and the screen, notifications and
  // location each have a verb of their own.
  const Case cases[] = {
      {"https://virel.tarvelin.cn", {camera, microphone}, "virel.tarvelin.cn 想要使用您的摄像头和麦克风",
       "virel.tarvelin.cn wants to use your camera and microphone"},
      {"https://virel.tarvelin.cn:8443", {microphone}, "virel.tarvelin.cn:8443 想要使用您的麦克风",
       "virel.tarvelin.cn:8443 wants to use your microphone"},
      {"http://127.0.0.1:47851", {camera}, "http://127.0.0.1:47851 想要使用您的摄像头",
       "http://127.0.0.1:47851 wants to use your camera"},
      {"https://a.test", {screen}, "a.test 想要共享您的屏幕", "a.test wants to share your screen"},
      {"virel://localhost", {notifications}, "virel://localhost 想要向您显示通知",
       "virel://localhost wants to show you notifications"},
      {"https://a.test", {SitePermission::geolocation}, "a.test 想要获取您的位置", "a.test wants to know your location"},
  };
  for (const Case& c : cases) {
    // Built by hand, so the wording is tested from the origin and kinds alone, without the rules
    // that normally produce a decision.
    const PermissionDecision asked{PermissionOutcome::ask, c.origin, c.kinds};
    const PermissionPrompt chinese = permission_prompt(asked, Language::chinese);
    EXPECT_EQ(chinese.message, c.chinese);
    // The letter after the underscore is the same A as in the English label; the Chinese text has
    // no such letter, so it is appended in parentheses.
    EXPECT_EQ(chinese.allow, "允许(_A)");
    EXPECT_EQ(chinese.deny, "拒绝(_D)");
    const PermissionPrompt english = permission_prompt(asked, Language::english);
    EXPECT_EQ(english.message, c.english);
    EXPECT_EQ(english.allow, "_Allow");
  }
}

}  // namespace
}  // namespace virel
