// A window's page recovery on the fake clock: the failure page and its retries, ended and hung
// content processes, the not-responding question and the keys, as a backend would report the
// engine's events.
#include "core/policy/page_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/policy/failure_page.h"
#include "fake_desktop.h"

namespace virel {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::FakeClock;

constexpr char kStart[] = "https://virel.tarvelin.cn/index.html";
constexpr char kLesson[] = "https://virel.tarvelin.cn/lesson/7";

// The window's primitives, recorded: what the page was made to do, and the open questions.
class RecordingPage final : public WindowPrimitives {
 public:
  QuestionId ask(const Question& question, QuestionAnswered answered) override {
    asked.push_back({++last, question, std::move(answered)});
    return last;
  }
  void withdraw(QuestionId question) override {
    std::erase_if(asked, [question](const Asked& a) { return a.id == question; });
    withdrawn.push_back(question);
  }
  void navigate(const std::string& address) override { actions.push_back("navigate " + address); }
  void reload(bool bypass_cache) override { actions.emplace_back(bypass_cache ? "reload bypassing the cache" : "reload"); }
  void go_back() override { actions.emplace_back("back"); }
  void go_forward() override { actions.emplace_back("forward"); }
  void show_page(const std::string& html) override {
    actions.emplace_back("failure page");
    pages.push_back(html);
  }
  void end_content_process() override { actions.emplace_back("end the content process"); }
  void show_strip(const Strip&, StripAnswered) override { ADD_FAILURE() << "the recovery showed a strip"; }
  void hide_strip() override { ADD_FAILURE() << "the recovery hid a strip"; }
  void show_at(const Rect&) override { ADD_FAILURE() << "the recovery placed the window"; }

  void answer(std::optional<std::size_t> choice) {
    Asked question = std::move(asked.front());
    asked.erase(asked.begin());
    question.answered(choice);
  }
  std::vector<std::string> take() { return std::exchange(actions, {}); }

  struct Asked {
    QuestionId id;
    Question question;
    QuestionAnswered answered;
  };
  std::vector<Asked> asked;
  std::vector<QuestionId> withdrawn;
  std::vector<std::string> actions;
  std::vector<std::string> pages;
  QuestionId last = 0;
};

// The engine's events of one window, as a backend reads them.
struct Window {
  FakeClock clock;
  RecordingPage page;
  PageRecovery recovery{page, clock, Language::chinese, kStart, false};

  // A page that loads.
  void loads(const std::string& address) {
    recovery.load_started(address, false);
    recovery.load_committed(address, false);
    recovery.load_finished();
  }
  // A load that fails before any document.
  bool fails(const std::string& address, FailureKind kind, bool network = true) {
    recovery.load_started(address, false);
    return recovery.load_failed(kind, network);
  }
  // The failure page asked for is shown.
  void failure_page_shows() {
    recovery.load_started("about:blank", true);
    recovery.load_committed("about:blank", true);
    recovery.load_finished();
  }
  void fails_and_shows(const std::string& address, FailureKind kind) {
    fails(address, kind);
    failure_page_shows();
  }
};

const std::string kNavigateStart = std::string("navigate ") + kStart;

// ---- failed loads and the failure page ------------------------------------------------------------

TEST(PageRecoveryLoads, TheFailurePageRetriesOnTheBackOffUntilThePageLoads) {
  Window w;
  EXPECT_TRUE(w.fails(kStart, FailureKind::connection_refused));
  w.failure_page_shows();
  EXPECT_THAT(w.page.take(), ElementsAre("failure page"));
  EXPECT_THAT(w.page.pages.back(), HasSubstr(failure_reason({FailureKind::connection_refused}, Language::chinese)));
  // Each retry fails again: the waits double from 2 s up to a minute.
  for (const auto wait : {2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
    SCOPED_TRACE(wait.count());
    w.clock.advance(wait - 1ms);
    EXPECT_TRUE(w.page.take().empty());
    w.clock.advance(1ms);
    EXPECT_THAT(w.page.take(), ElementsAre(kNavigateStart));
    w.fails_and_shows(kStart, FailureKind::connection_refused);
    EXPECT_THAT(w.page.take(), ElementsAre("failure page"));
  }
  // The page loads: nothing more is retried, and the next failure starts the back-off again.
  w.clock.advance(60s);
  w.loads(kStart);
  w.clock.advance(10min);
  EXPECT_THAT(w.page.take(), ElementsAre(kNavigateStart));
  w.fails_and_shows(kLesson, FailureKind::timed_out);
  w.clock.advance(2s);
  EXPECT_THAT(w.page.take(), ElementsAre("failure page", std::string("navigate ") + kLesson));
}

struct FailureCase {
  const char* name;
  std::string address;
  std::optional<FailureKind> kind;  // nothing: stopped on purpose
  int http_status;                  // of the document's answer; 0 for none
  std::optional<LoadFailure> shown;
};

TEST(PageRecoveryLoads, WhatReplacesThePage) {
  const std::vector<FailureCase> cases = {
      {"a refused connection", kLesson, FailureKind::connection_refused, 0, LoadFailure{FailureKind::connection_refused}},
      {"an untrusted certificate", kStart, FailureKind::certificate, 0, LoadFailure{FailureKind::certificate}},
      {"a load stopped on purpose", kStart, std::nullopt, 0, std::nullopt},
      {"a 503 on the start address", kStart, std::nullopt, 503, LoadFailure{FailureKind::server_error, 503}},
      {"a 500 on the start address in the engine's normal form", "https://VIREL.tarvelin.cn:443/index.html",
       std::nullopt, 500, LoadFailure{FailureKind::server_error, 500}},
      {"a 503 on another page is the server's", kLesson, std::nullopt, 503, std::nullopt},
      {"a 404 on the start address is the application's", kStart, std::nullopt, 404, std::nullopt},
      {"the start address with another query", std::string(kStart) + "?x", std::nullopt, 503, std::nullopt},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.recovery.load_started(c.address, false);
    const bool refused = c.http_status != 0 && w.recovery.load_answered(c.http_status);
    EXPECT_EQ(refused, c.shown && c.shown->kind == FailureKind::server_error);
    // A refused answer ends the load as stopped on purpose, a shown one as a document that loads.
    if (c.kind || refused) {
      EXPECT_EQ(w.recovery.load_failed(c.kind), c.shown.has_value());
    } else {
      w.recovery.load_committed(c.address, false);
      w.recovery.load_finished();
    }
    ASSERT_EQ(w.page.pages.size(), c.shown ? 1u : 0u);
    if (!c.shown) continue;
    EXPECT_THAT(w.page.pages[0], HasSubstr(html_escape(failure_reason(*c.shown, Language::chinese))));
    // The failure page retries the address that failed, not one the engine wrote otherwise.
    w.failure_page_shows();
    w.page.take();
    w.recovery.reload(false);
    EXPECT_THAT(w.page.take(), ElementsAre("navigate " + c.address));
  }
}

TEST(PageRecoveryLoads, AServerErrorThatTheEngineShowsIsReplacedOnceTheLoadEnds) {
  // The Windows engine shows the document before it tells its status: it is replaced then.
  Window w;
  w.recovery.load_started(kStart, false);
  w.recovery.load_committed(kStart, false);
  EXPECT_TRUE(w.recovery.load_answered(502));
  w.recovery.load_finished();
  EXPECT_THAT(w.page.take(), ElementsAre("failure page"));
  EXPECT_THAT(w.page.pages[0], HasSubstr("HTTP 502"));
}

TEST(PageRecoveryLoads, ALoadThatBecomesADownloadKeepsThePage) {
  const std::string notes = "https://virel.tarvelin.cn/files/notes.pdf";
  const std::string redirected = "https://files.virel.tarvelin.cn/7/notes.pdf";
  for (const bool redirect : {false, true}) {
    SCOPED_TRACE(redirect ? "after a redirect" : "at its address");
    Window w;
    w.loads(kLesson);
    w.recovery.load_started(notes, false);
    if (redirect) w.recovery.load_redirected(redirected);
    w.recovery.load_became_download(redirect ? redirected : notes);
    // The engine ends such a load as an aborted connection.
    EXPECT_FALSE(w.recovery.load_failed(FailureKind::connection_reset));
    w.clock.advance(5min);
    EXPECT_TRUE(w.page.take().empty());
    EXPECT_EQ(w.recovery.page_address(), kLesson);
  }
  // A download of another address while a load fails says nothing about that load.
  Window w;
  w.recovery.load_started(kLesson, false);
  w.recovery.load_became_download(notes);
  EXPECT_TRUE(w.recovery.load_failed(FailureKind::connection_reset));
}

TEST(PageRecoveryLoads, WithoutANetworkAnUnresolvedNameIsTheNetworksFaultAndItsReturnRetriesAtOnce) {
  Window w;
  w.recovery.network_changed(false);
  w.fails(kStart, FailureKind::host_not_found, false);
  w.failure_page_shows();
  EXPECT_THAT(w.page.pages.back(), HasSubstr(failure_reason({FailureKind::offline}, Language::chinese)));
  w.page.take();
  w.clock.advance(1s);
  w.recovery.network_changed(true);
  w.clock.advance(0ms);
  EXPECT_THAT(w.page.take(), ElementsAre(kNavigateStart));
  // Away from the failure page the network's return opens nothing.
  w.loads(kStart);
  w.recovery.network_changed(false);
  w.recovery.network_changed(true);
  w.clock.advance(1min);
  EXPECT_TRUE(w.page.take().empty());
}

TEST(PageRecoveryLoads, RetryOpensOnlyTheRememberedAddressAndOnlyFromTheFailurePage) {
  const std::string retry = std::string(kRetryAddress) + "?";
  Window w;
  w.loads(kLesson);
  // A page of its own naming the Retry address: cancelled, nothing opens.
  EXPECT_TRUE(w.recovery.navigation_requested(retry));
  EXPECT_FALSE(w.recovery.navigation_requested(kLesson));
  EXPECT_FALSE(w.recovery.navigation_requested("http://virel-retry.invalid.example/"));
  EXPECT_FALSE(w.recovery.navigation_requested("about:virel-retry"));
  w.clock.advance(1s);
  EXPECT_TRUE(w.page.take().empty());

  // A certificate is retried only by the person, and not before the failure page shows.
  w.fails(kLesson, FailureKind::certificate);
  EXPECT_TRUE(w.recovery.navigation_requested(retry));
  w.clock.advance(1min);
  EXPECT_THAT(w.page.take(), ElementsAre("failure page"));
  w.failure_page_shows();
  EXPECT_TRUE(w.recovery.navigation_requested("HTTP://Virel-Retry.INVALID/?"));
  EXPECT_TRUE(w.page.take().empty()) << "retried inside the engine's navigation decision";
  w.clock.advance(0ms);
  EXPECT_THAT(w.page.take(), ElementsAre(std::string("navigate ") + kLesson));
}

TEST(PageRecoveryLoads, AnotherPageInTheFailurePagesPlaceCancelsTheRetry) {
  Window w;
  w.fails_and_shows(kStart, FailureKind::connection_reset);
  w.page.take();
  w.clock.advance(1s);
  // Alt+Left, a link: another document replaces the failure page before the retry is due.
  w.loads(kLesson);
  w.clock.advance(10min);
  EXPECT_TRUE(w.page.take().empty());
  EXPECT_TRUE(w.recovery.navigation_requested(std::string(kRetryAddress) + "?"));
  w.clock.advance(1s);
  EXPECT_TRUE(w.page.take().empty());
  // A reload key reloads that page, not the address that failed.
  w.recovery.reload(true);
  EXPECT_THAT(w.page.take(), ElementsAre("reload bypassing the cache"));
}

TEST(PageRecoveryLoads, TheFailurePageItselfFailingIsNotShownAgain) {
  Window w;
  w.fails(kStart, FailureKind::connection_refused);
  w.recovery.load_started("about:blank", true);
  EXPECT_FALSE(w.recovery.load_failed(FailureKind::other));
  EXPECT_THAT(w.page.take(), ElementsAre("failure page"));
}

// ---- ended content ----------------------------------------------------------------------------------

struct EndCase {
  const char* name;
  std::vector<std::pair<std::chrono::seconds, bool>> ends;  // after the previous one; ended by the client
  std::vector<std::string> actions;                         // after the last end
};

TEST(PageRecoveryContent, AnEndReloadsOnceAndASecondWithinThirtySecondsShowsTheFailurePage) {
  const std::vector<EndCase> cases = {
      {"one end", {{10s, false}}, {"reload"}},
      {"again soon after", {{10s, false}, {5s, false}}, {"failure page"}},
      {"again after thirty seconds", {{10s, false}, {30s, false}}, {"reload"}},
      {"the client's own end is no crash", {{10s, true}, {5s, false}}, {"reload"}},
      {"a crash after the client's end", {{10s, false}, {5s, true}}, {"reload"}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.loads(kLesson);
    for (const auto& [after, by_client] : c.ends) {
      w.page.take();
      w.clock.advance(after);
      w.recovery.content_process_ended(by_client);
    }
    EXPECT_EQ(w.page.take(), c.actions);
  }
  // The failure page after a loop retries the page that crashed, only when the person asks.
  Window w;
  w.loads(kLesson);
  w.recovery.content_process_ended(false);
  w.recovery.content_process_ended(false);
  w.failure_page_shows();
  EXPECT_THAT(w.page.pages.back(), HasSubstr(failure_reason({FailureKind::content_crashed}, Language::chinese)));
  w.page.take();
  w.clock.advance(10min);
  EXPECT_TRUE(w.page.take().empty());
  w.recovery.reload(false);
  EXPECT_THAT(w.page.take(), ElementsAre(std::string("navigate ") + kLesson));
}

// ---- the not-responding question ------------------------------------------------------------------

const UnresponsiveQuestion kWords = unresponsive_question(Language::chinese);

TEST(PageRecoveryQuestion, AskedAfterTheGraceWaitAsksAgainAndReloadEndsTheProcessWithoutACrash) {
  Window w;
  w.loads(kLesson);
  w.recovery.unresponsive(Unresponsive::until_responsive);
  w.clock.advance(kUnresponsiveGrace - 1ms);
  EXPECT_TRUE(w.page.asked.empty());
  w.clock.advance(1ms);
  ASSERT_EQ(w.page.asked.size(), 1u);
  EXPECT_EQ(w.page.asked[0].question.title, kWords.title);
  EXPECT_THAT(w.page.asked[0].question.answers, ElementsAre(kWords.wait, kWords.reload));  // Wait, the default
  // Wait: asked again 10 s later, as the page still does not answer.
  w.page.answer(0);
  w.clock.advance(kUnresponsiveAskAgain - 1ms);
  EXPECT_TRUE(w.page.asked.empty());
  w.clock.advance(1ms);
  ASSERT_EQ(w.page.asked.size(), 1u);
  // Closed without an answer is waiting too.
  w.page.answer(std::nullopt);
  w.clock.advance(kUnresponsiveAskAgain);
  ASSERT_EQ(w.page.asked.size(), 1u);
  // Reload: the stuck process ends, and its end reloads without counting as a crash.
  w.page.answer(1);
  EXPECT_THAT(w.page.take(), ElementsAre("end the content process"));
  w.recovery.content_process_ended(false);
  w.clock.advance(5s);
  w.recovery.content_process_ended(false);
  EXPECT_THAT(w.page.take(), ElementsAre("reload", "reload"));
}

TEST(PageRecoveryQuestion, WithdrawnWhenThePageAnswersOrAnotherDocumentLoads) {
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "the page answers" : "another document loads");
    Window w;
    w.recovery.unresponsive(Unresponsive::until_responsive);
    w.clock.advance(kUnresponsiveGrace);
    ASSERT_EQ(w.page.asked.size(), 1u);
    const QuestionId asked = w.page.asked[0].id;
    if (answers) {
      w.recovery.responsive();
    } else {
      w.loads(kLesson);
    }
    EXPECT_TRUE(w.page.asked.empty());
    EXPECT_THAT(w.page.withdrawn, ElementsAre(asked));
    w.clock.advance(1min);
    EXPECT_TRUE(w.page.asked.empty());
  }
  // Answering within the grace asks nothing.
  Window w;
  w.recovery.unresponsive(Unresponsive::until_responsive);
  w.clock.advance(1s);
  w.recovery.responsive();
  w.clock.advance(1min);
  EXPECT_TRUE(w.page.asked.empty());
}

TEST(PageRecoveryQuestion, HeldBackWhileAnotherDialogIsOpenAndAskedOnceItCloses) {
  Window w;
  w.recovery.modal_opened();  // the print dialog
  w.recovery.unresponsive(Unresponsive::until_responsive);
  w.recovery.modal_opened();  // and a permission question over it
  w.clock.advance(1min);
  EXPECT_TRUE(w.page.asked.empty());
  w.recovery.modal_closed();
  w.clock.advance(1min);
  EXPECT_TRUE(w.page.asked.empty()) << "asked while the first dialog is open";
  w.recovery.modal_closed();
  w.clock.advance(kUnresponsiveGrace - 1ms);
  EXPECT_TRUE(w.page.asked.empty());
  w.clock.advance(1ms);
  EXPECT_EQ(w.page.asked.size(), 1u);
  // A dialog that opens once the question is up leaves it there.
  w.recovery.modal_opened();
  EXPECT_EQ(w.page.asked.size(), 1u);
  EXPECT_TRUE(w.page.withdrawn.empty());

  // The page answers while the dialog is open: nothing is asked after it.
  Window v;
  v.recovery.modal_opened();
  v.recovery.unresponsive(Unresponsive::until_responsive);
  v.clock.advance(1min);
  v.recovery.responsive();
  v.recovery.modal_closed();
  v.clock.advance(1min);
  EXPECT_TRUE(v.page.asked.empty());
}

TEST(PageRecoveryQuestion, AnEngineThatRepeatsItsReportIsAskedAgainOnlyWhileItRepeats) {
  Window w;
  w.recovery.unresponsive(Unresponsive::repeated);
  w.clock.advance(1s);
  w.recovery.unresponsive(Unresponsive::repeated);  // the engine's repeat does not ask sooner
  w.clock.advance(kUnresponsiveGrace - 1s);
  ASSERT_EQ(w.page.asked.size(), 1u);
  w.recovery.unresponsive(Unresponsive::repeated);  // nor twice
  EXPECT_EQ(w.page.asked.size(), 1u);
  w.page.answer(0);
  // Still silent: the engine repeats, and the question comes again 10 s after Wait.
  w.clock.advance(5s);
  w.recovery.unresponsive(Unresponsive::repeated);
  w.clock.advance(kUnresponsiveAskAgain - 5s);
  ASSERT_EQ(w.page.asked.size(), 1u);
  w.page.answer(0);
  // The page answers again: the engine says nothing more, and nothing is asked.
  w.clock.advance(1min);
  EXPECT_TRUE(w.page.asked.empty());
  // Behind a dialog, a report from before it is not enough once it closes.
  w.recovery.modal_opened();
  w.recovery.unresponsive(Unresponsive::repeated);
  w.clock.advance(1min);
  w.recovery.modal_closed();
  w.clock.advance(1min);
  EXPECT_TRUE(w.page.asked.empty());
}

// ---- the keys ---------------------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  KeyPress press;
  bool on_failure_page;
  bool taken;
  std::optional<KeyAction> carry_out;
  std::vector<std::string> actions;
};

TEST(PageRecoveryKeys, ReloadAndHistoryKeysOncePerPressAndNeverDuringAComposition) {
  const KeyChord f5{Key::f5};
  const KeyChord ctrl_shift_r{Key::r, true, true};
  const KeyChord ctrl_p{Key::p, true};
  const std::string retry = std::string("navigate ") + kLesson;
  const std::vector<KeyCase> cases = {
      {"F5 reloads", {f5}, false, true, std::nullopt, {"reload"}},
      {"Ctrl+Shift+R bypasses the cache", {ctrl_shift_r}, false, true, std::nullopt, {"reload bypassing the cache"}},
      {"F5 on the failure page retries", {f5}, true, true, std::nullopt, {retry}},
      {"Ctrl+Shift+R on the failure page retries", {ctrl_shift_r}, true, true, std::nullopt, {retry}},
      {"Alt+Left goes back", {{Key::left, false, false, true}}, false, true, std::nullopt, {"back"}},
      {"Alt+Right goes forward", {{Key::right, false, false, true}}, true, true, std::nullopt, {"forward"}},
      {"a held F5 repeats nothing", {f5, true}, false, true, std::nullopt, {}},
      {"a held Ctrl+P repeats nothing", {ctrl_p, true}, false, true, std::nullopt, {}},
      {"F5 in a composition is the input method's", {f5, false, true}, false, false, std::nullopt, {}},
      {"Ctrl+F5 in a composition too", {{Key::f5, true}, false, true}, false, false, std::nullopt, {}},
      {"Ctrl+P prints", {ctrl_p}, false, false, KeyAction::print, {}},
      {"Ctrl+F finds", {{Key::f, true}}, false, false, KeyAction::find, {}},
      {"typing is the page's", {{Key::r}}, false, false, std::nullopt, {}},
      {"a held letter is the page's", {{Key::r}, true}, false, false, std::nullopt, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    if (c.on_failure_page) {
      w.fails_and_shows(kLesson, FailureKind::certificate);
    } else {
      w.loads(kLesson);
    }
    w.page.take();
    const KeyOutcome outcome = w.recovery.key_pressed(c.press);
    EXPECT_EQ(outcome.taken, c.taken);
    EXPECT_EQ(outcome.carry_out, c.carry_out);
    EXPECT_EQ(w.page.take(), c.actions);
  }
}

// ---- the engine itself ------------------------------------------------------------------------------

TEST(PageRecoveryEngine, RecreatedOnceWithThePageItShowedThenTheClientEnds) {
  Window w;
  w.fails_and_shows(kLesson, FailureKind::connection_refused);
  w.page.take();
  const EngineEnd first = w.recovery.engine_ended();
  EXPECT_TRUE(first.recreate);
  EXPECT_EQ(first.address, kLesson);  // the address behind the failure page, not the failure page
  w.clock.advance(10min);
  EXPECT_TRUE(w.page.take().empty()) << "the old engine's retry ran on";
  w.loads(kLesson);
  EXPECT_FALSE(w.recovery.engine_ended().recreate);
}

}  // namespace
}  // namespace virel
