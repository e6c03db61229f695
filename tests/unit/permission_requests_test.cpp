#include "core/policy/permission_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_desktop.h"

namespace virel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr auto camera = SitePermission::camera;
constexpr auto microphone = SitePermission::microphone;
constexpr auto screen = SitePermission::screen;
constexpr auto geolocation = SitePermission::geolocation;
constexpr std::size_t kDeny = 0;
constexpr std::size_t kAllow = 1;

constexpr const char* kFile = "/home/ada/.local/share/cn.tarvelin.virel/permissions.json";
constexpr const char* kSite = "https://virel.tarvelin.cn";

// A window's questions as the person sees them: open ones, oldest first, answered by the test.
class QuestionsWindow final : public testing::QuestionsOnlyWindow {
 public:
  struct Open {
    QuestionId id;
    Question question;
    QuestionAnswered answered;
  };
  QuestionId ask(const Question& question, QuestionAnswered answered) override {
    open.push_back({++last, question, std::move(answered)});
    ++asked;
    return last;
  }
  void withdraw(QuestionId question) override {
    std::erase_if(open, [question](const Open& o) { return o.id == question; });
    withdrawn.push_back(question);
  }
  void answer(std::optional<std::size_t> answer) {
    ASSERT_FALSE(open.empty());
    Open question = std::move(open.front());
    open.erase(open.begin());
    question.answered(answer);
  }

  std::vector<Open> open;
  std::vector<QuestionId> withdrawn;
  unsigned asked = 0;
  QuestionId last = 0;
};

// One window of a profile whose decisions file is kFile, with every request's outcome recorded.
struct RequestsFixture {
  explicit RequestsFixture(std::optional<std::string> remembered = std::nullopt) {
    if (remembered) files.files[kFile] = *remembered;
  }

  // Sends a request; its outcome is outcomes[returned index] once settled.
  std::size_t ask(std::string address, std::vector<SitePermission> kinds, Asker asker = Asker::named,
                  bool device_names = false) {
    const std::size_t index = outcomes.size();
    outcomes.emplace_back();
    requests.request({std::move(address), asker, std::move(kinds), device_names}, [this, index](bool allowed) {
      EXPECT_FALSE(outcomes[index]) << "request " << index << " settled twice";
      outcomes[index] = allowed;
    });
    return index;
  }
  std::optional<PermissionAnswer> remembered(const std::string& origin, SitePermission kind) {
    return store.decisions().find(origin, kind);
  }

  testing::MemoryFiles files;
  std::vector<std::string> errors;
  std::vector<std::optional<bool>> outcomes;  // outlive the requests, which settle what is open when they go
  PermissionStore store{files, kFile, [this](const std::string& line) { errors.push_back(line); }};
  QuestionsWindow window;
  PermissionRequests requests{window, store, AssetOrigin{AssetOriginForm::custom_scheme, "virel"}, Language::english};
};

constexpr const char* kCameraAllowed =
    R"({"version":1,"origins":{"https://virel.tarvelin.cn":{"camera":"allow","geolocation":"deny"}}})";

TEST(PermissionRequests, TheQuestionNamesWhoAsksAndTheAnswerDecides) {
  struct Case {
    const char* name;
    std::optional<std::size_t> answer;
    bool allowed;
    std::optional<PermissionAnswer> remembered;
  };
  const Case cases[] = {
      {"allowed", kAllow, true, PermissionAnswer::allow},
      {"denied", kDeny, false, PermissionAnswer::deny},
      {"closed without an answer", std::nullopt, false, std::nullopt},
      {"an answer the question did not offer", 2, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestsFixture fixture;
    const std::size_t request = fixture.ask("https://virel.tarvelin.cn/lesson/1", {camera, microphone});
    EXPECT_FALSE(fixture.outcomes[request]);  // waits for the person
    ASSERT_EQ(fixture.window.open.size(), 1u);
    const Question& question = fixture.window.open[0].question;
    EXPECT_EQ(question.title, "Permission request");
    EXPECT_EQ(question.message, "virel.tarvelin.cn wants to use your camera and microphone");
    EXPECT_THAT(question.answers, ElementsAre("_Deny", "_Allow"));  // the safe one first
    fixture.window.answer(c.answer);
    EXPECT_EQ(fixture.outcomes[request], c.allowed);
    EXPECT_EQ(fixture.remembered(kSite, camera), c.remembered);
    EXPECT_EQ(fixture.remembered(kSite, microphone), c.remembered);
    EXPECT_EQ(fixture.files.writes, c.remembered ? 1u : 0u);
    // The next request of the same kinds is decided by what was remembered, or asked again.
    const std::size_t again = fixture.ask("https://virel.tarvelin.cn/other", {camera, microphone});
    EXPECT_EQ(fixture.window.open.size(), c.remembered ? 0u : 1u);
    if (c.remembered) {
      EXPECT_EQ(fixture.outcomes[again], c.allowed);
    }
  }
}

// Remembered answers and pages that may not be granted anything settle a request at once, even
// while a question is open, without taking a place in the queue.
TEST(PermissionRequests, RequestsThatNeedNoQuestionAreSettledAtOnce) {
  RequestsFixture fixture(kCameraAllowed);
  const std::size_t asked = fixture.ask("https://virel.tarvelin.cn/", {microphone});
  struct Case {
    const char* address;
    std::vector<SitePermission> kinds;
    bool allowed;
  };
  const Case cases[] = {
      {"https://virel.tarvelin.cn/x", {camera}, true},
      {"https://virel.tarvelin.cn/x", {geolocation}, false},
      {"https://virel.tarvelin.cn/x", {camera, geolocation}, false},  // one refusal refuses all
      {"http://virel.tarvelin.cn/x", {camera}, false},                 // not a secure page
      {"not an address", {camera}, false},
      {"", {camera}, false},
      {"https://virel.tarvelin.cn/x", {}, false},
  };
  for (int round = 0; round < 2; ++round) {  // more of them than the queue holds
    for (const Case& c : cases) {
      const std::size_t request = fixture.ask(c.address, c.kinds);
      EXPECT_EQ(fixture.outcomes[request], c.allowed) << c.address;
    }
  }
  EXPECT_EQ(fixture.window.asked, 1u);
  EXPECT_FALSE(fixture.outcomes[asked]);
}

// One question at a time; at most four requests wait behind it and the rest are refused at once.
// Each waiting one is decided again when the question is answered.
TEST(PermissionRequests, FourWaitBehindTheQuestionAndAreDecidedAgainAfterEachAnswer) {
  RequestsFixture fixture;
  const std::size_t first = fixture.ask("https://virel.tarvelin.cn/map", {geolocation});
  std::vector<std::size_t> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(fixture.ask("https://virel.tarvelin.cn/map", {geolocation}));
  const std::size_t other_site = fixture.ask("https://a.test/", {geolocation});
  const std::size_t refused = fixture.ask("https://b.test/", {geolocation});
  EXPECT_EQ(fixture.outcomes[refused], false);
  EXPECT_EQ(fixture.window.asked, 1u);
  for (std::size_t w : waiting) EXPECT_FALSE(fixture.outcomes[w]);

  // The answer settles the three of the same site; the other site is asked next.
  fixture.window.answer(kAllow);
  EXPECT_EQ(fixture.outcomes[first], true);
  for (std::size_t w : waiting) EXPECT_EQ(fixture.outcomes[w], true);
  EXPECT_FALSE(fixture.outcomes[other_site]);
  ASSERT_EQ(fixture.window.open.size(), 1u);
  EXPECT_EQ(fixture.window.open[0].question.message, "a.test wants to know your location");
  fixture.window.answer(kDeny);
  EXPECT_EQ(fixture.outcomes[other_site], false);
  EXPECT_EQ(fixture.window.asked, 2u);
  EXPECT_EQ(fixture.files.writes, 2u);

  // With the queue empty again, a new request has room.
  fixture.ask("https://b.test/", {geolocation});
  EXPECT_EQ(fixture.window.open.size(), 1u);
}

// A question closed without an answer settles only its own request; the waiting ones are asked.
TEST(PermissionRequests, AnUnansweredQuestionLeavesTheWaitingOnesToBeAsked) {
  RequestsFixture fixture;
  const std::size_t first = fixture.ask("https://virel.tarvelin.cn/", {camera});
  const std::size_t second = fixture.ask("https://virel.tarvelin.cn/", {camera});
  fixture.window.answer(std::nullopt);
  EXPECT_EQ(fixture.outcomes[first], false);
  EXPECT_FALSE(fixture.outcomes[second]);
  ASSERT_EQ(fixture.window.open.size(), 1u);
  fixture.window.answer(kAllow);
  EXPECT_EQ(fixture.outcomes[second], true);
}

// The window closing refuses what it asked and what waited, remembers nothing, and refuses every
// later request; each request is settled once, however the machine ends.
TEST(PermissionRequests, ClosingTheWindowRefusesEverythingAndRemembersNothing) {
  for (const bool by_destruction : {false, true}) {
    SCOPED_TRACE(by_destruction ? "destroyed" : "closed");
    testing::MemoryFiles files;
    PermissionStore store(files, kFile, [](const std::string&) {});
    QuestionsWindow window;
    std::vector<std::optional<bool>> outcomes(4);
    auto requests = std::make_unique<PermissionRequests>(window, store, AssetOrigin{AssetOriginForm::custom_scheme, "virel"},
                                                         Language::chinese);
    auto settle_into = [&outcomes](std::size_t index) {
      return [&outcomes, index](bool allowed) {
        EXPECT_FALSE(outcomes[index]) << index;
        outcomes[index] = allowed;
      };
    };
    requests->request({"https://virel.tarvelin.cn/", Asker::named, {camera}}, settle_into(0));
    requests->request({"https://virel.tarvelin.cn/", Asker::named, {microphone}}, settle_into(1));
    requests->request({"https://virel.tarvelin.cn/", Asker::named, {screen}}, settle_into(2));
    ASSERT_EQ(window.open.size(), 1u);
    const QuestionId asked = window.open[0].id;
    if (by_destruction) {
      requests.reset();
    } else {
      requests->closed();
      requests->request({"https://virel.tarvelin.cn/", Asker::named, {camera}}, settle_into(3));
      EXPECT_EQ(outcomes[3], false);
      requests->closed();
    }
    EXPECT_THAT(window.withdrawn, ElementsAre(asked));
    EXPECT_TRUE(window.open.empty());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(outcomes[i], false) << i;
    EXPECT_EQ(window.asked, 1u);
    EXPECT_EQ(files.writes, 0u);
    requests.reset();
  }
}

TEST(PermissionRequests, SharingTheScreenIsAskedEveryTimeAndNeverRemembered) {
  RequestsFixture fixture;
  for (const std::size_t answer : {kAllow, kAllow, kDeny}) {
    const std::size_t request = fixture.ask("https://virel.tarvelin.cn/", {screen});
    ASSERT_EQ(fixture.window.open.size(), 1u);
    EXPECT_EQ(fixture.window.open[0].question.message, "virel.tarvelin.cn wants to share your screen");
    fixture.window.answer(answer);
    EXPECT_EQ(fixture.outcomes[request], answer == kAllow);
  }
  EXPECT_EQ(fixture.window.asked, 3u);
  EXPECT_EQ(fixture.files.writes, 0u);
  EXPECT_EQ(fixture.remembered(kSite, screen), std::nullopt);
}

// The names of the capture devices (enumerateDevices) follow the camera and microphone answers of
// the asker's origin, and are never asked.
TEST(PermissionRequests, DeviceNamesFollowTheCaptureAnswersWithoutAsking) {
  struct Case {
    const char* remembered;
    const char* address;
    Asker asker;
    bool allowed;
  };
  const char* camera_allowed = R"({"version":1,"origins":{"https://virel.tarvelin.cn":{"camera":"allow"}}})";
  const char* microphone_allowed = R"({"version":1,"origins":{"https://virel.tarvelin.cn":{"microphone":"allow"}}})";
  const char* both_denied =
      R"({"version":1,"origins":{"https://virel.tarvelin.cn":{"camera":"deny","microphone":"deny"}}})";
  const Case cases[] = {
      {nullptr, "https://virel.tarvelin.cn/", Asker::named, false},
      {camera_allowed, "https://virel.tarvelin.cn/", Asker::named, true},
      {microphone_allowed, "https://virel.tarvelin.cn/x", Asker::named, true},
      {both_denied, "https://virel.tarvelin.cn/", Asker::named, false},
      {camera_allowed, "https://other.test/", Asker::named, false},
      {camera_allowed, "http://virel.tarvelin.cn/", Asker::named, false},
      {camera_allowed, "https://virel.tarvelin.cn/", Asker::unknown, false},
  };
  for (const Case& c : cases) {
    RequestsFixture fixture(c.remembered != nullptr ? std::optional<std::string>(c.remembered) : std::nullopt);
    const std::size_t request = fixture.ask(c.address, {}, c.asker, true);
    EXPECT_EQ(fixture.outcomes[request], c.allowed) << c.address << " " << (c.remembered ? c.remembered : "");
    EXPECT_EQ(fixture.window.asked, 0u);
  }
}

// A frame is judged by its own origin: the top page's answers are not its, and its answers are
// remembered for it alone.
TEST(PermissionRequests, AFrameIsJudgedAndAskedByItsOwnOrigin) {
  RequestsFixture fixture(kCameraAllowed);
  const std::size_t framed = fixture.ask("https://frame.test", {camera});
  ASSERT_EQ(fixture.window.open.size(), 1u);
  EXPECT_EQ(fixture.window.open[0].question.message, "frame.test wants to use your camera");
  fixture.window.answer(kDeny);
  EXPECT_EQ(fixture.outcomes[framed], false);
  EXPECT_EQ(fixture.remembered("https://frame.test", camera), PermissionAnswer::deny);
  EXPECT_EQ(fixture.remembered(kSite, camera), PermissionAnswer::allow);
  EXPECT_EQ(fixture.requests.query("https://frame.test", Asker::named, camera), PermissionState::denied);
  EXPECT_EQ(fixture.requests.query(kSite, Asker::named, camera), PermissionState::granted);
}

// Where the engine names only the top page while any frame may have asked, the top page's answers
// are neither used nor made: the person is asked each time, naming the top page, and a query gets
// "prompt", so that a frame of another origin never learns them.
TEST(PermissionRequests, AnAskerTheEngineCannotNameUsesAndMakesNoRememberedAnswer) {
  RequestsFixture fixture(kCameraAllowed);
  for (const std::size_t answer : {kAllow, kDeny}) {
    const std::size_t request = fixture.ask("https://virel.tarvelin.cn/lesson", {camera}, Asker::unknown);
    ASSERT_EQ(fixture.window.open.size(), 1u);
    EXPECT_EQ(fixture.window.open[0].question.message, "virel.tarvelin.cn wants to use your camera");
    fixture.window.answer(answer);
    EXPECT_EQ(fixture.outcomes[request], answer == kAllow);
  }
  EXPECT_EQ(fixture.files.writes, 0u);
  EXPECT_EQ(fixture.remembered(kSite, camera), PermissionAnswer::allow);
  // A page that may not be granted anything is still refused unasked.
  EXPECT_EQ(fixture.outcomes[fixture.ask("http://virel.tarvelin.cn/", {camera}, Asker::unknown)], false);
  EXPECT_EQ(fixture.window.asked, 2u);
}

// navigator.permissions.query() answers from the same rules, without asking or writing.
TEST(PermissionRequests, QueriesAnswerFromTheSameRulesWithoutAsking) {
  RequestsFixture fixture(kCameraAllowed);
  struct Case {
    const char* address;
    Asker asker;
    SitePermission kind;
    PermissionState state;
  };
  const Case cases[] = {
      {kSite, Asker::named, camera, PermissionState::granted},
      {kSite, Asker::named, geolocation, PermissionState::denied},
      {kSite, Asker::named, microphone, PermissionState::prompt},
      {kSite, Asker::named, screen, PermissionState::prompt},  // asked every time
      {"https://other.test", Asker::named, camera, PermissionState::prompt},
      {"http://virel.tarvelin.cn", Asker::named, camera, PermissionState::denied},
      {"", Asker::named, camera, PermissionState::denied},
      {kSite, Asker::unknown, camera, PermissionState::prompt},
      {kSite, Asker::unknown, geolocation, PermissionState::prompt},
      {"http://virel.tarvelin.cn", Asker::unknown, camera, PermissionState::denied},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixture.requests.query(c.address, c.asker, c.kind), c.state)
        << c.address << " " << permission_kind_name(c.kind) << (c.asker == Asker::unknown ? " unknown" : "");
  }
  EXPECT_EQ(fixture.window.asked, 0u);
  EXPECT_EQ(fixture.files.writes, 0u);
}

// Two windows of one profile share its store: the file is read once for both, and what one window
// was answered decides the other's waiting request.
TEST(PermissionRequests, WindowsOfOneProfileReadTheFileOnceAndShareAnswers) {
  RequestsFixture fixture(kCameraAllowed);
  QuestionsWindow second_window;
  PermissionRequests second(second_window, fixture.store, AssetOrigin{AssetOriginForm::custom_scheme, "virel"},
                            Language::english);
  std::optional<bool> second_outcome;
  second.request({"https://virel.tarvelin.cn/", Asker::named, {microphone}}, [&](bool allowed) { second_outcome = allowed; });
  const std::size_t first = fixture.ask("https://virel.tarvelin.cn/", {microphone});
  fixture.window.answer(kAllow);
  EXPECT_EQ(fixture.outcomes[first], true);
  // The second window's own question is still open; answered, it changes nothing on disk.
  second_window.answer(kAllow);
  EXPECT_EQ(second_outcome, true);
  EXPECT_EQ(second.query(kSite, Asker::named, camera), PermissionState::granted);
  EXPECT_EQ(fixture.files.reads, 1u);
  EXPECT_EQ(fixture.files.writes, 1u);
  EXPECT_THAT(fixture.errors, IsEmpty());
}

}  // namespace
}  // namespace virel
