// The embedded assets in the real engine: the asset origin virel://localhost, its response headers
// as a page's fetch() sees them, the splash page as the window shows it, and the window icon.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/client_test.h"

namespace virel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Spelled as UTF-8 byte escapes, so the source encoding cannot change it. The tests search for
// these same bytes in the fetched page and in the clipboard text; they are also spliced into a
// single-quoted script string, so a quote or backslash here would break that script.
constexpr const char* kSplashLine =
    "\xe6\xad\xa3\xe5\x9c\xa8\xe8\xbf\x9e\xe6\x8e\xa5 Virel \xe6\x99\xba\xe6\x85\xa7\xe8\xaf\xbe\xe5\xa0\x82\xe2\x80\xa6";

class AssetsTest : public ClientTest {
 protected:
  // Reads the page as a user would: focus the window, select all, copy, then print the clipboard.
  // The results of the two key steps are ignored and a failed clipboard read gives an empty
  // string, so a caller has to poll until the expected text turns up.
  std::string selected_text(unsigned long window) {
    const std::map<std::string, std::string> env = {{"DISPLAY", display_name()}, {"PATH", "/usr/bin:/bin"}};
    const std::string id = std::to_string(window);
    run_command({"/usr/bin/xdotool", "windowfocus", "--sync", id}, env);
    run_command({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+a", "ctrl+c"}, env);
    std::string text;
    if (run_command({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, env, &text) != 0) return "";
    return text;
  }
};

TEST_F(AssetsTest, StartPageReadsLocalAssetsAnsweredForItsOrigin) {
  // The report is compared as JSON text, so the order of the returned properties matters. The size
  // is taken through TextEncoder because a string's length counts UTF-16 units, not bytes. A
  // lookalike address counts as failed only when fetch() itself rejects; an error status would
  // read as answered.
  server().serve("/index.html", "text/html", reporting_page("assets", R"(
    const page = await fetch('virel://localhost/index.html');
    const body = await page.text();
    const root = await fetch('virel://localhost/');
    const absent = await fetch('virel://localhost/styles/main.css?x=1#top');
    const lookalike = async (url) => { try { await fetch(url); return 'answered'; } catch (e) { return 'failed'; } };
    return {
      status: page.status, type: page.headers.get('content-type'), bytes: new TextEncoder().encode(body).length,
      line: body.includes(')" + std::string(kSplashLine) + R"('), same: body === await root.text(),
      absentStatus: absent.status, absentType: absent.headers.get('content-type'),
      otherHost: await lookalike('virel://localhost.evil.test/index.html'),
      otherPort: await lookalike('virel://localhost:8080/index.html'),
    };)"));
  // Launched only after its page is served, since the client opens that page as it starts.
  auto client = launch(VIREL_E2E_CLIENT);
  const auto report = server().wait_for_report("assets", 30s);
  ASSERT_TRUE(report) << client->standard_error();
  // A successful cross-origin read means access-control-allow-origin named this page's origin.
  EXPECT_EQ(*report,
            R"({"status":200,"type":"text/html","bytes":510,"line":true,"same":true,"absentStatus":200,)"
            R"("absentType":"text/html","otherHost":"failed","otherPort":"failed"})");
}

TEST_F(AssetsTest, AssetsAnswerTheWindowsStartOriginNotTheRequester) {
  // The frame is of another origin (localhost, not 127.0.0.1): its read is refused because the
  // answer names the window's start origin.
  server().serve("/index.html", "text/html",
                 "<!doctype html><iframe src=\"http://localhost:" + std::to_string(VIREL_E2E_PORT) +
                     "/frame.html\"></iframe>");
  server().serve("/frame.html", "text/html", reporting_page("frame", R"(
    try { await fetch('virel://localhost/index.html'); return location.origin + ' read it'; }
    catch (e) { return location.origin + ' refused'; })"));
  auto client = launch(VIREL_E2E_CLIENT);
  const auto report = server().wait_for_report("frame", 30s);
  ASSERT_TRUE(report) << client->standard_error();
  EXPECT_EQ(*report, "http://localhost:" + std::to_string(VIREL_E2E_PORT) + " refused");
}

TEST_F(AssetsTest, SplashPageShowsItsLineCentredOnLightGrey) {
  // The move to the asset origin waits 100 ms so that the report can leave this page first.
  server().serve("/index.html", "text/html", reporting_page("go", "setTimeout(() => location.href = 'virel://localhost/', 100); return 1;"));
  auto client = launch(VIREL_E2E_CLIENT);
  ASSERT_TRUE(server().wait_for_report("go", 30s)) << client->standard_error();
  const auto windows = x11().wait_for_windows(client->pid(), 1, 10s);
  ASSERT_EQ(windows.size(), 1u);

  std::string text;
  // The report came from the page before the splash, so the splash may not be up yet: up to 50
  // tries, 200 ms apart, ending at the first match.
  for (int i = 0; i < 50 && text.find(kSplashLine) == std::string::npos; ++i) {
    std::this_thread::sleep_for(200ms);
    text = selected_text(windows[0]);
  }
  EXPECT_THAT(text, HasSubstr(kSplashLine));

  // The screenshot: the window's content is the page's background with one line of dark text
  // whose box is centred in it.
  run_command({"/usr/bin/xdotool", "click", "1"}, {{"DISPLAY", display_name()}});  // drop the selection
  // Gives the window time to repaint without the selection, whose highlight would upset the colour
  // and the trimmed box.
  std::this_thread::sleep_for(500ms);
  const WindowBox box = x11().box(windows[0]);
  const std::string shot = (home() / "splash.png").string();
  ASSERT_EQ(run_command({"/usr/bin/import", "-display", display_name(), "-window", "root", shot}, {}), 0);
  // The screenshot is of the whole screen, so the window is cut out by its place there: 1280 x 820
  // at 10, 20 gives 1280x820+10+20.
  const std::string crop = std::to_string(box.width) + "x" + std::to_string(box.height) + "+" + std::to_string(box.x) +
                           "+" + std::to_string(box.y);
  std::string corner;
  // After +repage, positions count from the window's corner instead of the screen's. The pixel at
  // 5,5 lies clear of the centred line, so it shows the background; matching a prefix tolerates
  // further digits such as alpha.
  run_command({"/usr/bin/convert", shot, "-crop", crop, "+repage", "-format", "%[hex:p{5,5}]", "info:"}, {}, &corner);
  EXPECT_THAT(corner, StartsWith("F5F5F6"));
  std::string trimmed;
  // Trimming removes the border that is within 10% of the background colour, which leaves the box
  // of the text. %X and %Y give its offset in the window, with a sign that %d accepts.
  run_command({"/usr/bin/convert", shot, "-crop", crop, "+repage", "-fuzz", "10%", "-trim", "-format", "%w %h %X %Y",
               "info:"},
              {}, &trimmed);
  int width = 0, height = 0, left = 0, top = 0;
  ASSERT_EQ(std::sscanf(trimmed.c_str(), "%d %d %d %d", &width, &height, &left, &top), 4) << trimmed;
  EXPECT_GT(width, 100);
  EXPECT_LT(height, 100);  // one line
  EXPECT_NEAR(left, box.width - (left + width), 4);   // centred horizontally
  EXPECT_NEAR(top, box.height - (top + height), 4);   // and vertically
}

TEST_F(AssetsTest, DamagedAssetsAnswerNotFoundForEveryPath) {
  // No try is needed around these reads: fetch() resolves for a 500 answer too, and rejects only
  // when there is no answer.
  server().serve("/index.html", "text/html", reporting_page("damaged", R"(
    const answers = [];
    for (const path of ['/', '/index.html', '/app.js']) {
      const r = await fetch('virel://localhost' + path);
      answers.push(r.status + ' ' + r.headers.get('content-type') + ' ' + await r.text());
    }
    return answers.join('\n');)"));
  auto client = launch(VIREL_E2E_DAMAGED_CLIENT);
  const auto report = server().wait_for_report("damaged", 30s);
  ASSERT_TRUE(report) << client->standard_error();
  // The message names the asset looked up, without its leading slash, and the root path is looked
  // up as index.html, hence the two equal lines.
  EXPECT_EQ(*report,
            "500 text/plain asset not found: index.html\n"
            "500 text/plain asset not found: index.html\n"
            "500 text/plain asset not found: app.js");
}

TEST_F(AssetsTest, WindowCarriesTheDefaultIconOrNoneWhenTheIconIsBroken) {
  server().serve("/index.html", "text/html", reporting_page("up", "return 1;"));
  auto client = launch(VIREL_E2E_CLIENT);
  auto windows = x11().wait_for_windows(client->pid(), 1, 30s);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(x11().icon_sizes(windows[0]), (std::vector<std::uint32_t>{32, 32}));
  // The first client has ended before the second starts, and the page served above does for both.
  EXPECT_EQ(close_and_wait(*client, windows[0]), 0);

  auto without = launch(VIREL_E2E_NO_ICON_CLIENT);
  windows = x11().wait_for_windows(without->pid(), 1, 30s);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_TRUE(x11().icon_sizes(windows[0]).empty());
  EXPECT_EQ(close_and_wait(*without, windows[0]), 0);
  // Read after the exit, so that output written while closing counts too.
  EXPECT_EQ(without->standard_error(), "");  // a broken icon is not reported
}

}  // namespace
}  // namespace virel::e2e
