// How a window closes, on the fake clock: the close button, the page's answer and the system's
// end, with questions open or not, and what the native window was made to do.
#include "core/policy/window_closing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_desktop.h"

namespace virel {
namespace {

using ::testing::ElementsAre;
using testing::FakeClock;

// The window's questions and its native side, recorded. Giving way answers every open question as
// closed without an answer, as the backends do.
class RecordingWindow final : public WindowPrimitives, public ClosingPrimitives {
 public:
  QuestionId ask(const Question& question, QuestionAnswered answered) override {
    asked.push_back({++last, question, std::move(answered)});
    actions.push_back("ask " + question.title);
    return last;
  }
  void withdraw(QuestionId question) override {
    std::erase_if(asked, [question](const Asked& a) { return a.id == question; });
    actions.emplace_back("withdraw");
  }
  void navigate(const std::string&) override {}
  void reload(bool) override {}
  void go_back() override {}
  void go_forward() override {}
  void show_page(const std::string&) override {}
  void end_content_process() override {}
  void show_strip(const Strip&, StripAnswered) override {}
  void hide_strip() override {}
  void show_at(const Rect&) override {}

  void give_way() override {
    actions.emplace_back("give way");
    while (!asked.empty()) answer(std::nullopt);
  }
  bool page_answers() const override { return answers; }
  void ask_page() override { actions.emplace_back("ask the page"); }
  void close_now() override { actions.emplace_back("close"); }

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
  std::vector<std::string> actions;
  QuestionId last = 0;
  bool answers = true;
};

const std::string kAsk = "ask " + leave_page_question(Language::english).title;

struct Window {
  FakeClock clock;
  RecordingWindow native;
  WindowClosing closing{native, native, clock, Language::english};
  std::vector<std::string> replies;  // the page's answers: "leave" or "stay"

  void page_asks() {
    ASSERT_TRUE(closing.page_asks_to_stay([this](bool leave) { replies.emplace_back(leave ? "leave" : "stay"); }));
  }
};

TEST(WindowClosing, TheCloseButtonLetsEverythingGiveWayThenAsksThePage) {
  Window w;
  w.native.ask({.title = "Allow the camera?", .message = "", .answers = {"Deny", "Allow"}}, [](auto) {});
  w.native.take();
  w.closing.close_requested();
  EXPECT_THAT(w.native.take(), ElementsAre("give way", "ask the page"));
  EXPECT_TRUE(w.native.asked.empty());

  // The page asks to stay: the person is asked, Stay first; Stay keeps the window.
  w.page_asks();
  ASSERT_EQ(w.native.asked.size(), 1u);
  EXPECT_THAT(w.native.asked[0].question.answers,
              ElementsAre(leave_page_question(Language::english).stay, leave_page_question(Language::english).leave));
  // While the question is open, the close button leaves it to the person.
  w.native.take();
  w.closing.close_requested();
  EXPECT_TRUE(w.native.take().empty());
  w.native.answer(0);
  EXPECT_THAT(w.replies, ElementsAre("stay"));

  // Leave lets the page go, and the engine then says so.
  w.closing.close_requested();
  w.page_asks();
  w.native.answer(1);
  EXPECT_THAT(w.replies, ElementsAre("stay", "leave"));
  w.native.take();
  w.closing.page_let_go();
  EXPECT_THAT(w.native.take(), ElementsAre("close"));
}

TEST(WindowClosing, AQuestionOnLeavingClosedWithoutAnAnswerStays) {
  Window w;
  w.closing.close_requested();
  w.page_asks();
  w.native.answer(std::nullopt);  // Escape
  EXPECT_THAT(w.replies, ElementsAre("stay"));
  // A second request of the page while the question is open is not the window's to answer.
  w.page_asks();
  EXPECT_FALSE(w.closing.page_asks_to_stay([](bool) { ADD_FAILURE() << "answered twice"; }));
}

TEST(WindowClosing, APageThatDoesNotAnswerCannotHoldTheWindow) {
  Window w;
  w.native.answers = false;
  w.closing.close_requested();
  EXPECT_THAT(w.native.take(), ElementsAre("give way", "close"));
}

struct EndCase {
  const char* name;
  bool page_answers;
  bool question_open;  // the question on leaving, when the system ends the client
  bool page_lets_go;   // the page answers the engine within the grace
  std::vector<std::string> actions;       // once the system ends the client
  std::vector<std::string> after_grace;   // once kEndingGrace has passed
  std::vector<std::string> replies;
};

TEST(WindowClosing, TheSystemsEndLeavesNoOneToAnswerAndHoldsAtMostTheGrace) {
  const std::vector<EndCase> cases = {
      {"a page that lets go", true, false, true, {"give way", "ask the page", "close"}, {}, {}},
      {"a page that never answers the engine", true, false, false, {"give way", "ask the page"}, {"close"}, {}},
      {"a page whose process is stuck", false, false, false, {"give way", "close"}, {}, {}},
      {"the question on leaving open", true, true, true, {"give way", "ask the page", "close"}, {}, {"leave"}},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.native.answers = c.page_answers;
    if (c.question_open) {
      w.closing.close_requested();
      w.page_asks();
    }
    w.native.take();
    w.closing.system_ends();
    if (c.page_lets_go) w.closing.page_let_go();
    EXPECT_EQ(w.native.take(), c.actions);
    EXPECT_EQ(w.replies, c.replies);
    w.clock.advance(WindowClosing::kEndingGrace);
    EXPECT_EQ(w.native.take(), c.after_grace);
  }
}

TEST(WindowClosing, WhileTheSystemEndsThePageIsNotAskedAboutAndTheCloseButtonAddsNothing) {
  Window w;
  w.closing.system_ends();
  w.native.take();
  w.page_asks();
  EXPECT_THAT(w.replies, ElementsAre("leave"));
  EXPECT_TRUE(w.native.asked.empty()) << "the person was asked while the system ends the client";
  w.closing.close_requested();
  w.closing.system_ends();
  EXPECT_TRUE(w.native.take().empty());
}

TEST(WindowClosing, AWindowGoneAsksAndClosesNothing) {
  Window w;
  w.closing.close_requested();
  w.page_asks();
  w.native.take();
  w.closing.closed();
  EXPECT_THAT(w.native.take(), ElementsAre("withdraw"));
  EXPECT_FALSE(w.closing.page_asks_to_stay([](bool) { ADD_FAILURE(); }));
  w.closing.close_requested();
  w.closing.system_ends();
  w.closing.page_let_go();
  w.clock.advance(WindowClosing::kEndingGrace);
  EXPECT_TRUE(w.native.take().empty());
  EXPECT_TRUE(w.replies.empty()) << "a reply after the window went";
}

}  // namespace
}  // namespace virel
