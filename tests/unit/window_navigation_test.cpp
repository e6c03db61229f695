#include "core/policy/window_navigation.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace virel {
namespace {

const AssetOrigin kAssets{AssetOriginForm::custom_scheme, "virel"};
constexpr const char* kPage = "https://virel.tarvelin.cn/lesson/1";

struct LoadCase {
  const char* what;
  MainFrameLoad load;
  bool allowed;
};

TEST(MainPageGuard, OnlyThePagesOwnOriginOrAnActOfThePersonReplacesIt) {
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

TEST(MainPageGuard, OpaqueAndLocalPages) {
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

TEST(MainPageGuard, AVoucherIsUsedOnceAndNeverOutlivesItsPage) {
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


// ---- The machine, on a shell of the test platform ---------------------------------------------

constexpr const char* kHome = "https://virel.tarvelin.cn";
constexpr const char* kFrame = "https://video.example";

class WindowNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture.shell->build());
    ASSERT_TRUE(fixture.shell->ready());
    main().document_shown(kPage);
  }

  ShellWindow& window(std::string_view label) { return *fixture.shell->find_shell_window(label); }
  WindowNavigation& main() { return window("main").navigation(); }
  testing::RecordingWindow& native(std::string_view label) {
    return *static_cast<testing::RecordingWindow*>(window(label).native());
  }
  // Opens a popup's window through the shell, as a backend does inside what the engine needs.
  PopupOpener opener() {
    return [this](WindowRecord record) { return fixture.shell->open_window(std::move(record)); };
  }
  // A page of the start origin asks for a popup after a click in the page.
  ShellWindow* open_popup(WindowNavigation& from, const std::string& address = "https://virel.tarvelin.cn/notes") {
    from.person_acted(kHome);
    const NewWindowAnswer answer = from.new_window({address, true, std::nullopt}, opener());
    return answer.outcome == NewWindowOutcome::popup ? answer.popup : nullptr;
  }
  std::vector<std::string>& outside() { return fixture.platform.opened_outside; }

  testing::ShellFixture fixture;
};

// The engine's gesture flag belongs to whatever input the engine is handling; consent is the frame's
// that got the input and that started the navigation, and the main frame's load is judged by it.
TEST_F(WindowNavigationTest, AGestureVouchesOnlyForTheFrameThatGotTheInput) {
  const std::string quiz = "https://virel.tarvelin.cn/quiz";
  const std::string away = "https://evil.example/";
  struct Case {
    const char* what;
    std::optional<std::optional<std::string>> input;  // none: no input yet; a null origin: the engine ties its flag to frames
    NavigationRequest request;
    std::optional<std::string> fetch_site;
    bool allowed;
  };
  const Case cases[] = {
      {"a click in the frame, which moves the page", std::optional<std::string>(kFrame),
       {away, NavigationKind::other, true, "https://video.example/embed"}, "cross-site", true},
      {"a click in the page runs the frame's blur handler", std::optional<std::string>(kHome),
       {away, NavigationKind::other, true, "https://video.example/embed"}, "cross-site", false},
      {"the same, to a page of the start origin", std::optional<std::string>(kHome),
       {quiz, NavigationKind::other, true, "https://video.example/"}, "cross-site", false},
      {"a click in one frame, a navigation by another", std::optional<std::string>("https://ads.example"),
       {away, NavigationKind::other, true, "https://video.example/"}, "cross-site", false},
      {"a click in the frame, no flag on its navigation", std::optional<std::string>(kFrame),
       {away, NavigationKind::other, false, "https://video.example/"}, "cross-site", false},
      {"a frame hiding its address after a click in it", std::optional<std::string>(kFrame),
       {away, NavigationKind::other, true, std::nullopt}, "cross-site", true},
      {"a frame hiding its address after a click in the page", std::optional<std::string>(kHome),
       {away, NavigationKind::other, true, std::nullopt}, "cross-site", false},
      {"the page itself, after a click in it", std::optional<std::string>(kHome),
       {away, NavigationKind::link, true, "https://virel.tarvelin.cn/lesson/1"}, "cross-site", true},
      {"an engine that ties its flag to the frame", std::optional<std::string>(),
       {away, NavigationKind::other, true, std::nullopt}, std::nullopt, true},
      {"a flag before any input", std::nullopt, {away, NavigationKind::other, true, "https://video.example/"},
       "cross-site", true},
      {"the window's history", std::optional<std::string>(kHome),
       {away, NavigationKind::back_forward, false, std::nullopt}, "cross-site", true},
      {"a reload", std::optional<std::string>(kHome), {away, NavigationKind::reload, false, std::nullopt},
       "cross-site", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ShellFixture fresh;
    ASSERT_TRUE(fresh.shell->build());
    ASSERT_TRUE(fresh.shell->ready());
    WindowNavigation& navigation = fresh.shell->find_shell_window("main")->navigation();
    navigation.document_shown(kPage);
    if (c.input) navigation.person_acted(*c.input);
    EXPECT_TRUE(navigation.navigation_asked(c.request));
    EXPECT_EQ(navigation.main_frame_loads({c.request.address, c.request.referrer, c.fetch_site}), c.allowed);
  }
}

// The engine's own flag on the navigation, not an earlier one: a voucher is spent by the next load of
// the main frame, whichever it is, and goes with the document.
TEST_F(WindowNavigationTest, AVoucherServesTheNavigationThatMadeItAndNoLaterOne) {
  const std::string target = "https://evil.example/";
  const NavigationRequest clicked{target, NavigationKind::other, true, "https://video.example/"};
  const MainFrameStart load{target, "https://video.example/", "cross-site"};
  main().person_acted(kFrame);
  ASSERT_TRUE(main().navigation_asked(clicked));
  // The frame's clicked navigation is replaced by another before its response.
  EXPECT_FALSE(main().main_frame_loads({"https://other.example/", "https://video.example/", "cross-site"}));
  // Seconds later, without a gesture, to the address it was allowed once.
  EXPECT_TRUE(main().navigation_asked({target, NavigationKind::other, false, "https://video.example/"}));
  EXPECT_FALSE(main().main_frame_loads(load));

  for (const auto& end : {+[](WindowNavigation& n) { n.load_ended(); },
                          +[](WindowNavigation& n) { n.document_shown("https://virel.tarvelin.cn/lesson/2"); }}) {
    main().person_acted(kFrame);
    ASSERT_TRUE(main().navigation_asked(clicked));
    end(main());
    EXPECT_FALSE(main().main_frame_loads(load));
  }
  // The refusal is reported once a document, however often the frame tries.
  main().document_shown(kPage);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(main().main_frame_loads(load));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "virel: https://video.example/ may not replace the main window's page with https://evil.example/ without "
            "a click or key in it\n");
}

TEST_F(WindowNavigationTest, NoFrameGoesToAFileAndOtherApplicationsOpenOnlyOnAClick) {
  EXPECT_FALSE(main().navigation_asked({"file:///home/ada/homework.pdf", NavigationKind::other, true, std::nullopt}));
  EXPECT_FALSE(main().navigation_asked({"tel:+861012345678", NavigationKind::link, false, std::nullopt}));
  EXPECT_TRUE(outside().empty());
  main().person_acted(kHome);
  EXPECT_FALSE(main().navigation_asked({"tel:+861012345678", NavigationKind::link, true, std::nullopt}));
  EXPECT_EQ(outside(), std::vector<std::string>{"tel:+861012345678"});
  EXPECT_TRUE(main().navigation_asked({"https://virel.tarvelin.cn/x", NavigationKind::link, false, std::nullopt}));
}

// Each request after an input of its own, in a frame of `input` (a null origin: the engine ties its
// flag to frames and names the frame that asked).
TEST_F(WindowNavigationTest, EachNewWindowGoesWhereItsRequesterMayOpenIt) {
  struct Case {
    const char* address;
    bool gesture;
    std::optional<std::string> requester;
    std::optional<std::string> input;
    NewWindowOutcome outcome;
  };
  const std::optional<std::string> page = "https://virel.tarvelin.cn/index.html";
  const std::optional<std::string> frame = "https://video.example/embed";
  const Case cases[] = {
      {"https://virel.tarvelin.cn/help", true, page, std::nullopt, NewWindowOutcome::popup},
      {"about:blank", true, page, std::nullopt, NewWindowOutcome::popup},
      {"virel://localhost/index.html", true, page, std::nullopt, NewWindowOutcome::popup},
      {"https://example.com/", true, page, std::nullopt, NewWindowOutcome::outside},
      {"mailto:teacher@example.com", true, page, std::nullopt, NewWindowOutcome::outside},
      {"javascript:alert(1)", true, page, std::nullopt, NewWindowOutcome::refused},
      {"https://virel.tarvelin.cn/unasked", false, page, std::nullopt, NewWindowOutcome::refused},
      {"https://example.com/unasked", false, page, std::nullopt, NewWindowOutcome::refused},
      // A frame of another origin: what would take its origin opens nowhere, pages go to the browser.
      {"about:blank", true, frame, std::nullopt, NewWindowOutcome::refused},
      {"virel://localhost/index.html", true, frame, std::nullopt, NewWindowOutcome::refused},
      {"https://virel.tarvelin.cn/login", true, frame, std::nullopt, NewWindowOutcome::outside},
      {"https://video.example/share", true, frame, std::nullopt, NewWindowOutcome::outside},
      {"about:blank", true, "data:text/html,x", std::nullopt, NewWindowOutcome::refused},  // an opaque frame
      // No frame named: the one the person acted in, else the page.
      {"about:blank", true, std::nullopt, kFrame, NewWindowOutcome::refused},
      {"https://virel.tarvelin.cn/login", true, std::nullopt, kFrame, NewWindowOutcome::outside},
      {"about:blank", true, std::nullopt, kHome, NewWindowOutcome::popup},
      {"about:blank", true, std::nullopt, std::nullopt, NewWindowOutcome::popup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " from " + c.requester.value_or(c.input.value_or("-")));
    testing::ShellFixture fresh;
    ASSERT_TRUE(fresh.shell->build());
    ASSERT_TRUE(fresh.shell->ready());
    WindowNavigation& navigation = fresh.shell->find_shell_window("main")->navigation();
    navigation.document_shown(kPage);
    navigation.person_acted(c.input);
    const NewWindowAnswer answer = navigation.new_window(
        {c.address, c.gesture, c.requester}, [&](WindowRecord record) { return fresh.shell->open_window(std::move(record)); });
    EXPECT_EQ(answer.outcome, c.outcome);
    EXPECT_EQ(fresh.shell->windows().size(), c.outcome == NewWindowOutcome::popup ? 3u : 2u);
    EXPECT_EQ(fresh.platform.opened_outside,
              c.outcome == NewWindowOutcome::outside ? std::vector<std::string>{c.address} : std::vector<std::string>{});
  }
}

TEST_F(WindowNavigationTest, OneInputOpensOneWindowAndOneAddressOutside) {
  main().person_acted(kHome);
  const auto ask = [this](const std::string& address) {
    return main().new_window({address, true, std::nullopt}, opener()).outcome;
  };
  EXPECT_EQ(ask("https://virel.tarvelin.cn/1"), NewWindowOutcome::popup);
  EXPECT_EQ(ask("https://example.com/1"), NewWindowOutcome::outside);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(ask("https://virel.tarvelin.cn/bomb"), NewWindowOutcome::refused);
    EXPECT_EQ(ask("https://example.com/bomb"), NewWindowOutcome::refused);
  }
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;  // once each for the input
  EXPECT_EQ(fixture.shell->windows().size(), 3u);
  EXPECT_EQ(outside(), std::vector<std::string>{"https://example.com/1"});
  // A navigation to another application's scheme is one more address outside.
  EXPECT_FALSE(main().navigation_asked({"mailto:a@example.com", NavigationKind::link, true, std::nullopt}));
  EXPECT_EQ(outside().size(), 1u);
  // The next input opens one more of each; inputs in the popup count for its opener too.
  window("popup-1").navigation().person_acted(kHome);
  EXPECT_EQ(ask("https://virel.tarvelin.cn/2"), NewWindowOutcome::popup);
  EXPECT_EQ(ask("https://virel.tarvelin.cn/3"), NewWindowOutcome::refused);
  EXPECT_EQ(ask("mailto:a@example.com"), NewWindowOutcome::outside);
}

TEST_F(WindowNavigationTest, AnOpenerHasAFewPopupsOpenAtMost) {
  std::vector<ShellWindow*> popups;
  for (std::size_t i = 0; i < WindowNavigation::kPopupLimit; ++i) popups.push_back(open_popup(main()));
  for (ShellWindow* popup : popups) ASSERT_NE(popup, nullptr);
  EXPECT_EQ(open_popup(main()), nullptr);
  // A popup's own popups are its own: it may open some.
  ShellWindow* nested = open_popup(popups[0]->navigation());
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->label(), "popup-" + std::to_string(WindowNavigation::kPopupLimit + 1));
  popups[1]->closed();
  ShellWindow* again = open_popup(main());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->label(), "popup-2");
  EXPECT_EQ(open_popup(main()), nullptr);
  // An opener that goes leaves its popups open, and they go on without it.
  window("main").closed();
  EXPECT_EQ(fixture.shell->windows().size(), WindowNavigation::kPopupLimit + 2);
  EXPECT_NE(open_popup(popups[0]->navigation()), nullptr);
}

// A popup keeps to the addresses it could have been opened on; from anywhere else it goes where new
// windows go and keeps its page, or closes when it has shown none.
TEST_F(WindowNavigationTest, APopupKeepsToItsOrigin) {
  struct Case {
    const char* address;
    bool allowed;
    bool opened_outside;
  };
  const Case cases[] = {
      {"https://virel.tarvelin.cn/notes/2", true, false},
      {"virel://localhost/index.html", true, false},
      {"about:blank", true, false},
      {"https://example.com/", false, true},
      {"http://virel.tarvelin.cn/", false, true},
      {"mailto:teacher@example.com", false, true},
      {"data:text/html,x", false, false},
      {"file:///etc/passwd", false, false},
  };
  for (const bool shown : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.address) + (shown ? " after its page" : " first"));
      ShellWindow* popup = open_popup(main());
      ASSERT_NE(popup, nullptr);
      const std::string label(popup->label());
      if (shown) popup->navigation().document_shown("https://virel.tarvelin.cn/notes");
      outside().clear();
      popup->navigation().person_acted(kHome);  // no effect on the rule: it needs none
      EXPECT_EQ(popup->navigation().main_frame_loads({c.address, std::nullopt, "none"}), c.allowed);
      EXPECT_EQ(outside(), c.opened_outside ? std::vector<std::string>{c.address} : std::vector<std::string>{});
      fixture.platform.fake_clock.advance(std::chrono::milliseconds(0));
      const bool closes = !c.allowed && !shown;
      EXPECT_EQ(std::count(fixture.platform.log.closes.begin(), fixture.platform.log.closes.end(), label), closes ? 1 : 0);
      fixture.platform.log.closes.clear();
      fixture.shell->find_shell_window(label)->closed();
    }
  }
}

// A frame of another origin that gets a window of the page anyway (an input in the page runs its
// handlers too) and writes into its about:blank: the document is of the frame's origin, and the
// popup closes.
TEST_F(WindowNavigationTest, APopupShowingADocumentOfAnotherOriginCloses) {
  ShellWindow* popup = open_popup(main(), "about:blank");
  ASSERT_NE(popup, nullptr);
  popup->navigation().document_shown("about:blank");
  popup->navigation().document_origin("https://virel.tarvelin.cn");
  fixture.platform.fake_clock.advance(std::chrono::milliseconds(0));
  EXPECT_TRUE(fixture.platform.log.closes.empty());
  popup->navigation().document_origin(kFrame);
  EXPECT_TRUE(fixture.platform.log.closes.empty()) << "not inside the engine's call";
  popup->navigation().popup_ready({});
  EXPECT_FALSE(native("popup-1").shown_at) << "it never shows";
  fixture.platform.fake_clock.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(fixture.platform.log.closes, std::vector<std::string>{"popup-1"});
}

TEST_F(WindowNavigationTest, APopupShowsItsTitleAndOriginAndTheSizeItAskedFor) {
  ShellWindow* popup = open_popup(main(), "https://virel.tarvelin.cn/notes");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->title(), "https://virel.tarvelin.cn") << "before its page";
  popup->navigation().document_shown("https://virel.tarvelin.cn/notes");
  popup->navigation().title_changed("Speaker notes");
  EXPECT_EQ(popup->title(), "Speaker notes — https://virel.tarvelin.cn");
  popup->navigation().document_shown("virel://localhost/help.html");
  EXPECT_EQ(popup->title(), "Speaker notes — virel://localhost");
  // An about:blank popup takes the origin of the frame that asked for it.
  ShellWindow* blank = open_popup(main(), "about:blank");
  ASSERT_NE(blank, nullptr);
  blank->navigation().title_changed("Virel 智慧课堂");
  EXPECT_EQ(blank->title(), "Virel 智慧课堂 — https://virel.tarvelin.cn");

  // The test platform's monitor: 1920 x 1080, its work area 1920 x 1040; the opener at 0, 0, 1280 x 820.
  popup->navigation().popup_ready({std::nullopt, std::nullopt, 1100, 700});
  EXPECT_EQ(native(popup->label()).shown_at, (Rect{90, 60, 1100, 700}));
  blank->navigation().popup_ready({5000, 5000, 3000, 40});
  EXPECT_EQ(native(blank->label()).shown_at, (Rect{0, 940, 1920, 100}));
  // Only a popup is shown so.
  main().popup_ready({0, 0, 100, 100});
  EXPECT_FALSE(native("main").shown_at);
}

TEST_F(WindowNavigationTest, APrivateWindowsPopupsArePrivate) {
  WindowRecord record = testing::window_record("main", kPage);
  record.incognito = true;
  testing::ShellFixture fresh({record});
  ASSERT_TRUE(fresh.shell->build());
  ASSERT_TRUE(fresh.shell->ready());
  WindowNavigation& navigation = fresh.shell->find_shell_window("main")->navigation();
  EXPECT_TRUE(navigation.private_profile());
  navigation.person_acted(kHome);
  const NewWindowAnswer answer = navigation.new_window(
      {"https://virel.tarvelin.cn/notes", true, std::nullopt},
      [&](WindowRecord popup) { return fresh.shell->open_window(std::move(popup)); });
  ASSERT_EQ(answer.outcome, NewWindowOutcome::popup);
  EXPECT_TRUE(answer.popup->navigation().private_profile());
  EXPECT_FALSE(main().private_profile());
}

}  // namespace
}  // namespace virel
