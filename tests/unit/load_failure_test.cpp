/*
 * Checks the decisions taken when a page fails to load, and the page shown in its place. A
 * FailureKind runs through most of it: seen_with_network may turn it into offline, failure_reason
 * words it in the language that page_language picked, and retry_delay says how long to wait or
 * that there is no automatic retry. failure_page_html puts the headline, the reason and a retry
 * button together. The functions are called with plain values and share no state between tests.
 */
#include "core/policy/load_failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/policy/failure_page.h"

namespace virel {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The preferred names are in order of preference, first choice first.
struct LanguageCase {
  std::vector<std::string> preferred;
  Language language;
};

TEST(PageLanguageTest, ChineseUnlessThePersonsFirstLanguageIsAnother) {
  // C and POSIX are passed over, so C followed by de_DE@euro is decided by German and gives
  // English; if nothing else is left, or the list is empty, the answer is Chinese. The language
  // part is compared whole, up to a separator such as an underscore or hyphen: zh_TW and
  // zh-Hant-TW are Chinese, zhx-CN is not.
  const std::vector<LanguageCase> cases = {
      {{}, Language::chinese},
      {{"C"}, Language::chinese},
      {{"C.UTF-8", "C"}, Language::chinese},
      {{"POSIX"}, Language::chinese},
      {{"zh_CN.UTF-8", "zh_CN", "zh", "C"}, Language::chinese},
      {{"zh_TW"}, Language::chinese},
      {{"en_US.UTF-8", "en_US", "en", "C"}, Language::english},
      {{"C", "de_DE@euro"}, Language::english},  // C names nobody; German is read in English
      {{"en_GB", "zh_CN"}, Language::english},   // the first real language decides
      {{"zhx"}, Language::english},              // not Chinese, only alike
      {{"zh-CN", "en-US"}, Language::chinese},   // BCP 47 tags, as Windows names its languages
      {{"zh-Hant-TW"}, Language::chinese},
      {{"en-US", "zh-CN"}, Language::english},
      {{"zhx-CN"}, Language::english},
  };
  for (const LanguageCase& c : cases) {
    EXPECT_EQ(page_language(c.preferred), c.language) << ::testing::PrintToString(c.preferred);
  }
}

// This list is kept by hand. A new FailureKind has to be added here, or the loops below pass
// without ever trying it.
constexpr FailureKind kAllKinds[] = {FailureKind::offline,         FailureKind::host_not_found,
                                     FailureKind::connection_refused, FailureKind::connection_reset,
                                     FailureKind::timed_out,       FailureKind::certificate,
                                     FailureKind::server_error,    FailureKind::content_crashed,
                                     FailureKind::other};

TEST(FailureReasonTest, EachKindHasItsOwnWordsInBothLanguages) {
  for (const Language language : {Language::chinese, Language::english}) {
    // The set starts empty for each language, so reasons are compared only within one language. An
    // insert that reports false means two kinds share the same words.
    std::set<std::string> seen;
    for (const FailureKind kind : kAllKinds) {
      const std::string reason = failure_reason(LoadFailure{kind, 503}, language);
      EXPECT_FALSE(reason.empty());
      EXPECT_TRUE(seen.insert(reason).second) << reason;
    }
  }
  EXPECT_EQ(failure_headline(Language::chinese), "无法连接 Virel 智慧课堂");
  // The status is part of the sentence for a server error, and two different codes show that it is
  // not fixed text.
  EXPECT_THAT(failure_reason(LoadFailure{FailureKind::server_error, 502}, Language::chinese), HasSubstr("HTTP 502"));
  EXPECT_THAT(failure_reason(LoadFailure{FailureKind::server_error, 503}, Language::english), HasSubstr("HTTP 503"));
  // A certificate problem is never presented as something that fixes itself.
  EXPECT_THAT(failure_reason(LoadFailure{FailureKind::certificate}, Language::chinese), Not(HasSubstr("自动")));
  EXPECT_THAT(failure_reason(LoadFailure{FailureKind::certificate}, Language::english), Not(HasSubstr("by itself")));
}

TEST(SeenWithNetworkTest, FailuresOfTheNetworkAreOfflineWithoutOne) {
  for (const FailureKind kind : kAllKinds) {
    // With a network present the kind must come back unchanged, whatever it is.
    EXPECT_EQ(seen_with_network(kind, true), kind) << static_cast<int>(kind);
  }
  const std::vector<std::pair<FailureKind, FailureKind>> offline = {
      {FailureKind::host_not_found, FailureKind::offline},
      {FailureKind::timed_out, FailureKind::offline},
      {FailureKind::other, FailureKind::offline},
      // A refusal or a certificate came from a server: the network was there.
      {FailureKind::connection_refused, FailureKind::connection_refused},
      {FailureKind::certificate, FailureKind::certificate},
      {FailureKind::server_error, FailureKind::server_error},
      {FailureKind::content_crashed, FailureKind::content_crashed},
  };
  for (const auto& [kind, seen] : offline) EXPECT_EQ(seen_with_network(kind, false), seen) << static_cast<int>(kind);
}

TEST(FailedStatusTest, OnlyServerErrors) {
  // The failing range is 500 to 599 with both ends included, hence the neighbours 499 and 600. A
  // 404 is not a failed load here, and neither 0 nor a negative number may slip in.
  const std::vector<std::pair<int, bool>> cases = {{0, false},   {200, false}, {304, false}, {404, false},
                                                   {499, false}, {500, true},  {503, true},  {599, true},
                                                   {600, false}, {-500, false}};
  for (const auto& [status, failed] : cases) EXPECT_EQ(is_failed_status(status), failed) << status;
}

TEST(RetryDelayTest, DoublesFromTwoSecondsUpToAMinute) {
  // The delay is 2 seconds doubled once per attempt: attempt 4 gives 32, and attempt 5 would give
  // 64 but is held at 60. Attempts 31, 32 and the largest unsigned value make sure the cap still
  // holds where plain doubling would overflow.
  const std::vector<std::pair<unsigned, std::chrono::seconds>> cases = {
      {0, 2s}, {1, 4s}, {2, 8s}, {3, 16s}, {4, 32s}, {5, 60s}, {6, 60s}, {31, 60s}, {32, 60s}, {~0u, 60s}};
  for (const auto& [attempt, delay] : cases) {
    EXPECT_EQ(retry_delay(FailureKind::connection_refused, attempt), delay) << attempt;
  }
  for (const FailureKind kind : kAllKinds) {
    // A certificate problem and crashed content give an empty optional, not a long delay; the
    // other kinds must have a delay from the first attempt on.
    const bool waits_for_a_person = kind == FailureKind::certificate || kind == FailureKind::content_crashed;
    EXPECT_EQ(retry_delay(kind, 0).has_value(), !waits_for_a_person) << static_cast<int>(kind);
  }
}

TEST(FailurePageTest, ShowsHeadlineReasonAndRetryInTheSplashLook) {
  const std::string html = failure_page_html(LoadFailure{FailureKind::connection_refused}, Language::chinese);
  EXPECT_THAT(html, HasSubstr("<h1>无法连接 Virel 智慧课堂</h1>"));
  EXPECT_THAT(html, HasSubstr(failure_reason(LoadFailure{FailureKind::connection_refused}, Language::chinese)));
  // The retry goes through an action address, as the page must contain no script. The .invalid
  // ending is reserved and never belongs to a real host.
  EXPECT_THAT(html, HasSubstr("action=\"http://virel-retry.invalid/\""));
  EXPECT_THAT(html, HasSubstr(">重试</button>"));
  EXPECT_THAT(html, HasSubstr("background: #f5f5f6; color: #1a1a1a"));
  EXPECT_THAT(html, HasSubstr("font-family: -apple-system, \"Microsoft YaHei\", sans-serif"));
  EXPECT_THAT(html, HasSubstr("align-items: center; justify-content: center"));
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  // The language argument has to reach the button as well as the sentences.
  EXPECT_THAT(failure_page_html(LoadFailure{FailureKind::offline}, Language::english), HasSubstr(">Retry</button>"));
}

TEST(HtmlEscapeTest, EscapesTheCharactersThatEndTextOrAttributes) {
  EXPECT_EQ(html_escape(""), "");
  EXPECT_EQ(html_escape("无法连接 a-b"), "无法连接 a-b");
  // Each character is replaced once: the ampersands that the replacements bring in must not be
  // escaped again, or &lt; would turn into &amp;lt;. Both kinds of quote are covered, so the
  // result can also stand inside an attribute.
  EXPECT_EQ(html_escape("<script>&\"'"), "&lt;script&gt;&amp;&quot;&#39;");
}

}  // namespace
}  // namespace virel
