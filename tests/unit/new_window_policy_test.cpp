/*
 * Checks the decisions around a page opening a window: where the address goes, whether a frame may
 * navigate to it, and what record, label, title and rectangle a popup gets. The address tests
 * parse each text into a Url and pass it on with the start address and the shell's asset and
 * command origins, in the custom scheme form or the http host form. The popup tests need no
 * window, as they compare plain values.
 */
#include "core/policy/new_window_policy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace virel {
namespace {

const AssetOrigin kAssets{AssetOriginForm::custom_scheme, "virel"};
const AssetOrigin kCommands{AssetOriginForm::custom_scheme, "virel-ipc"};
constexpr const char* kStart = "https://virel.tarvelin.cn";

TEST(NewWindowPolicy, EachAddressGoesWhereItBelongs) {
  // The client keeps only the start page's origin, the asset origin and about:blank. Origins are
  // compared after normalising, so upper case and an explicit :443 still match, while port 8443 or
  // a user name in the address does not. An unfamiliar scheme such as zoommtg goes to the system,
  // but the shell's own schemes must not: a virel address off the asset origin is refused.
  const std::pair<const char*, LinkTarget> cases[] = {
      {"https://virel.tarvelin.cn/lesson/42", LinkTarget::client},
      {"HTTPS://VIREL.tarvelin.cn:443/x", LinkTarget::client},
      {"virel://localhost/index.html", LinkTarget::client},
      {"about:blank", LinkTarget::client},  // takes the opener's origin
      {"https://virel.tarvelin.cn:8443/", LinkTarget::browser},
      {"http://virel.tarvelin.cn/", LinkTarget::browser},  // another scheme is another origin
      {"https://user@virel.tarvelin.cn/", LinkTarget::browser},
      {"https://virel.tarvelin.cn.evil.test/", LinkTarget::browser},
      {"https://example.com/docs", LinkTarget::browser},
      {"http://127.0.0.1:8080/", LinkTarget::browser},
      {"mailto:teacher@example.com", LinkTarget::system_handler},
      {"tel:+861012345678", LinkTarget::system_handler},
      {"zoommtg://zoom.us/join?confno=1", LinkTarget::system_handler},
      {"javascript:alert(1)", LinkTarget::refused},
      {"JavaScript:alert(1)", LinkTarget::refused},
      {"file:///etc/passwd", LinkTarget::refused},
      {"data:text/html,<script>alert(1)</script>", LinkTarget::refused},
      {"blob:https://virel.tarvelin.cn/0d1f", LinkTarget::refused},
      {"view-source:https://virel.tarvelin.cn/", LinkTarget::refused},
      {"about:config", LinkTarget::refused},
      {"virel://localhost.evil.test/", LinkTarget::refused},  // a look-alike of the asset origin
      {"virel-ipc://localhost/plugin%3Aapp%7Cversion", LinkTarget::refused},
  };
  for (const auto& [address, expected] : cases) {
    auto url = Url::parse(address);
    ASSERT_TRUE(url) << address;
    EXPECT_EQ(new_window_target(*url, kStart, kAssets, kCommands), expected) << address;
  }
}

// Where the engine serves the shell's origins as http hosts, the command host is still no page.
TEST(NewWindowPolicy, TheHttpFormsOfTheShellsOriginsAreTheirsExactly) {
  const AssetOrigin assets{AssetOriginForm::http_host, "virel"};
  const AssetOrigin commands{AssetOriginForm::http_host, "virel-ipc"};
  // With http hosts a look-alike is just another web address and goes to the browser, where its
  // custom scheme counterpart is refused. The command host itself stays refused, in upper case
  // too.
  const std::pair<const char*, LinkTarget> cases[] = {
      {"http://virel.localhost/help.html", LinkTarget::client},
      {"http://virel-ipc.localhost/plugin%3Aapp%7Cversion", LinkTarget::refused},
      {"HTTP://VIREL-IPC.localhost/", LinkTarget::refused},
      {"http://virel-ipc.localhost.evil.test/", LinkTarget::browser},
      {"http://virel.localhost:8080/", LinkTarget::browser},
      {"https://virel.tarvelin.cn/x", LinkTarget::client},
  };
  for (const auto& [address, expected] : cases) {
    EXPECT_EQ(new_window_target(*Url::parse(address), kStart, assets, commands), expected) << address;
  }
}

// The start address decides which web origin counts as the client's. The https address here goes
// to the browser, though the same origin stays in the client when it is the start page.
TEST(NewWindowPolicy, ALocalStartPageOpensLocalPagesOnly) {
  const std::pair<const char*, LinkTarget> cases[] = {
      {"virel://localhost/help.html", LinkTarget::client},
      {"https://virel.tarvelin.cn/", LinkTarget::browser},
  };
  for (const auto& [address, expected] : cases) {
    EXPECT_EQ(new_window_target(*Url::parse(address), "virel://localhost", kAssets, kCommands), expected) << address;
  }
}

// This rule is looser than the one for new windows: a data address is refused there but allowed
// here. Only the file scheme is turned down, in either case.
TEST(NewWindowPolicy, NoFrameNavigatesToALocalFile) {
  const std::pair<const char*, bool> cases[] = {
      {"file:///home/ada/homework.pdf", false},
      {"FILE:///etc/passwd", false},
      {"https://virel.tarvelin.cn/", true},
      {"data:text/html,hi", true},  // frames may
      {"about:blank", true},
      {"virel://localhost/index.html", true},
  };
  for (const auto& [address, allowed] : cases) EXPECT_EQ(may_navigate_to(*Url::parse(address)), allowed) << address;
}

TEST(NewWindowPolicy, APopupKeepsItsOpenersProfileAndGetsItsOwnLabel) {
  WindowRecord opener;
  opener.label = "main";
  opener.title = "Virel 智慧课堂";
  opener.width = 1280;
  opener.fullscreen = true;
  opener.data_directory = "/profiles/a";
  opener.user_agent = "Virel";
  // Title, data directory and user agent come from the opener, while size and fullscreen go back
  // to the record's defaults. Copying the whole record would open the popup fullscreen here.
  const WindowRecord popup = popup_record(opener, "popup-1", "https://virel.tarvelin.cn/help");
  EXPECT_EQ(popup.label, "popup-1");
  EXPECT_EQ(popup.url.kind, WindowUrl::Kind::external);
  EXPECT_EQ(popup.url.text, "https://virel.tarvelin.cn/help");
  EXPECT_EQ(popup.title, opener.title);
  EXPECT_EQ(popup.data_directory, opener.data_directory);
  EXPECT_EQ(popup.user_agent, opener.user_agent);
  EXPECT_EQ(popup.width, WindowRecord{}.width);
  EXPECT_FALSE(popup.fullscreen);
  EXPECT_TRUE(popup.center);
  EXPECT_FALSE(popup.visible) << "shown where its page asks";

  const std::set<std::string, std::less<>> taken{"main", "popup-1", "popup-3"};
  // The lowest free number is taken, so the gap at 2 is filled before 4 is tried.
  EXPECT_EQ(next_popup_label([&](std::string_view label) { return taken.contains(label); }), "popup-2");
}


TEST(NewWindowPolicy, APopupsTitleAlwaysEndsInItsOrigin) {
  const std::string origin = "https://virel.tarvelin.cn";
  const std::string long_title(200, 'x');
  // Each run of white space or of hiding and reordering characters becomes one space, and those at
  // the ends are dropped. This comes before the length is judged: 80 x's with trailing spaces get
  // no ellipsis, while 200 are cut to 80. A title with nothing left shows the origin alone,
  // without the dash.
  const std::pair<std::string, std::string> cases[] = {
      {"Speaker notes", "Speaker notes — https://virel.tarvelin.cn"},
      {"", "https://virel.tarvelin.cn"},
      {"  \t ", "https://virel.tarvelin.cn"},
      {"Virel 智慧课堂", "Virel 智慧课堂 — https://virel.tarvelin.cn"},
      // White space and the characters that hide or reorder text cannot push the origin away.
      {"Virel\n\n\n\n\nlogin", "Virel login — https://virel.tarvelin.cn"},
      {"Virel" + std::string(300, ' ') + "login", "Virel login — https://virel.tarvelin.cn"},
      {"Virel\u2028\u3000\u00a0login", "Virel login — https://virel.tarvelin.cn"},
      {"\u202enigol\u202c", "nigol — https://virel.tarvelin.cn"},
      {"a\u2066b\u200fc\ufeff", "a b c — https://virel.tarvelin.cn"},
      {"bad \xff bytes", "bad \uFFFD bytes — https://virel.tarvelin.cn"},
      {long_title, std::string(80, 'x') + "… — https://virel.tarvelin.cn"},
      {std::string(80, 'x'), std::string(80, 'x') + " — https://virel.tarvelin.cn"},
      {std::string(80, 'x') + "   ", std::string(80, 'x') + " — https://virel.tarvelin.cn"},
      {std::string(79, 'x') + " 课堂", std::string(79, 'x') + " 课… — https://virel.tarvelin.cn"},
  };
  for (const auto& [title, shown] : cases) EXPECT_EQ(popup_title(title, origin), shown) << title;
}

// A monitor of 1920 x 1080 at 150 % right of the primary one, its task bar at the bottom.
TEST(NewWindowPolicy, APopupTakesTheSizeItAskedForWithinTheWorkArea) {
  const Monitor monitor{.bounds = {1920, 0, 1920, 1080}, .work_area = Rect{1920, 0, 1920, 1040}, .scale = 1.5};
  const Rect opener{2000, 100, 1200, 800};
  struct Case {
    const char* what;
    // Position and size are in the page's units, in the order x, y, width, height; the rectangles
    // around them are in physical pixels.
    PopupFeatures features;
    std::optional<Rect> opener;
    Rect placed;
  };
  // Sizes are scaled first: 600 x 400 at 1.5 is 900 x 600. The opener's centre is (2600, 500), so
  // the corner is 2600 - 450 = 2150 and 500 - 300 = 200. An asked position counts from the
  // monitor's corner: 1920 + 100 * 1.5 = 2070. Without an asked size 800 x 600 is used, and NaN
  // counts as not asked. The result is then moved inside the work area: 3840 - 900 = 2940.
  const Case cases[] = {
      {"asked size, centred on the opener", {std::nullopt, std::nullopt, 600, 400}, opener, {2150, 200, 900, 600}},
      {"asked size and position", {100, 50, 600, 400}, opener, {2070, 75, 900, 600}},
      {"nothing asked", {}, opener, {2000, 50, 1200, 900}},
      {"no opener: centred on the monitor", {std::nullopt, std::nullopt, 600, 400}, std::nullopt, {2430, 220, 900, 600}},
      {"larger than the work area", {std::nullopt, std::nullopt, 5000, 5000}, opener, {1920, 0, 1920, 1040}},
      {"smaller than a window may be", {std::nullopt, std::nullopt, 10, 1}, opener, {2525, 425, 150, 150}},
      {"off the screen, right and below", {3000, 3000, 600, 400}, opener, {2940, 440, 900, 600}},
      {"off the screen, left and above", {-3000, -3000, 600, 400}, opener, {1920, 0, 900, 600}},
      {"absurd numbers", {1e300, -1e300, 1e300, std::nan("")}, opener, {1920, 0, 1920, 900}},
  };
  for (const Case& c : cases) EXPECT_EQ(popup_placement(c.features, monitor, c.opener), c.placed) << c.what;
}

}  // namespace
}  // namespace virel
