// New windows and links in the real engine. The person clicks in the main window (xdotool); each
// click runs the page's next action. A default-browser stand-in, registered the desktop's way (a
// desktop entry and mimeapps.list in the test's XDG folders), records what it is asked to open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <thread>

#include "support/clicking_test.h"
#include "support/process_status.h"

namespace virel::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

std::string port() { return std::to_string(VIREL_E2E_PORT); }

// The main page: it reports each load, and every click anywhere in it runs the next action (but in
// what `over` puts above it).
std::string clicking_page(const std::string& actions, const std::string& over = "") {
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>main</title></head>
<body style="margin:0"><div id="area" style="position:fixed;inset:0"></div>)" + over + R"(<script>
fetch('/report/loaded', {method: 'POST', body: location.href});
const actions = [)" + actions + R"(];
let next = 0;
document.getElementById('area').addEventListener('click', () => {
  const action = actions[next++];
  let result;
  try { result = String(action()); } catch (e) { result = 'threw ' + e.name; }
  fetch('/report/action', {method: 'POST', body: result});
});
</script></body></html>)";
}

class NewWindowsTest : public ClickingTest {
 protected:
  void SetUp() override {
    ClickingTest::SetUp();
    register_browser_stand_in();
    // The popup reports what it can see, is refused by the access rules, and closes itself.
    server().serve("/popup.html", "text/html", reporting_page("popup", R"(
      let invoked;
      try { invoked = 'allowed: ' + JSON.stringify(await window.__VIREL__.invoke('plugin:window|title', {})); }
      catch (error) { invoked = String(error); }
      const seen = {opener: window.opener !== null && window.opener.location.href, invoked};
      setTimeout(() => window.close(), 300);
      return seen;)"));
  }

  // Every http, https, mailto and tel address goes to a script that appends it to opened.txt.
  void register_browser_stand_in() {
    const std::filesystem::path script = home() / "record-open";
    {
      std::ofstream out(script);
      out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_file().string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home() / "data" / "applications");
    {
      std::ofstream entry(home() / "data" / "applications" / "virel-test-browser.desktop");
      entry << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
               "x-scheme-handler/tel;\n";
    }
    std::ofstream list(home() / "config" / "mimeapps.list");
    list << "[Default Applications]\n";
    for (const char* scheme : {"http", "https", "mailto", "tel"}) {
      list << "x-scheme-handler/" << scheme << "=virel-test-browser.desktop\n";
    }
  }

  std::filesystem::path opened_file() const { return home() / "opened.txt"; }

  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::ifstream in(opened_file());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::vector<std::string> wait_for_opened(std::size_t count) {
    for (int i = 0; i < 100 && opened().size() < count; ++i) std::this_thread::sleep_for(100ms);
    return opened();
  }

  // Clicks the main window, which runs the page's `n`-th action.
  void run_action(unsigned long main, std::size_t n) {
    click(main);
    ASSERT_TRUE(server().wait_for_report("action", 10s, n)) << n;
  }

  void expect_main_stayed(ChildProcess& client, unsigned long window) {
    EXPECT_THAT(server().reports("loaded"), ElementsAre("http://127.0.0.1:" + port() + "/index.html"));
    EXPECT_EQ(close_and_wait(client, window), 0);
  }
};

TEST_F(NewWindowsTest, ASameOriginPopupIsAWindowOfTheClientThatClosesItself) {
  unsigned long main = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, clicking_page("() => window.open('/popup.html', 'help', 'width=500,height=400') !== null"), main);
  click(main);
  EXPECT_EQ(server().wait_for_report("action", 10s), "true");
  EXPECT_EQ(x11().wait_for_windows(client->pid(), 2, 10s).size(), 2u);
  const auto seen = server().wait_for_report("popup", 30s);
  ASSERT_TRUE(seen) << client->standard_error();
  EXPECT_THAT(*seen, HasSubstr(R"("opener":"http://127.0.0.1:)" + port() + "/index.html\""));
  EXPECT_THAT(*seen, HasSubstr("Command plugin:window|title not allowed by ACL"));
  // window.close() closes the popup, and the client runs on with its main window.
  for (int i = 0; i < 100 && x11().windows_of(client->pid()).size() > 1; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u);
  EXPECT_TRUE(client->running());
  EXPECT_TRUE(opened().empty());
  expect_main_stayed(*client, main);
}

TEST_F(NewWindowsTest, OtherSitesOpenInTheBrowserAndOtherSchemesWithTheirHandler) {
  const std::string other = "http://localhost:" + port() + "/elsewhere?q=1";
  unsigned long main = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, clicking_page(
      "() => window.open('" + other + "'),"
      "() => { const a = document.createElement('a'); a.href = 'https://example.com/docs'; a.target = '_blank';"
      "        document.body.append(a); a.click(); return 'link'; },"
      "() => window.open('mailto:teacher@example.com'),"
      "() => { location.href = 'tel:+861012345678'; return 'navigated'; }"),
      main);
  for (std::size_t n = 1; n <= 4; ++n) {
    run_action(main, n);
    wait_for_opened(n);
  }
  EXPECT_THAT(opened(), ElementsAre(other, "https://example.com/docs", "mailto:teacher@example.com",
                                    "tel:+861012345678"));
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u);
  expect_main_stayed(*client, main);
}

// A popup keeps to the start page's origin: when its page goes elsewhere, the address opens in the
// browser and the popup stays on its page; a frame of another origin inside it loads in place.
TEST_F(NewWindowsTest, APopupSendsItsPageElsewhereToTheBrowserAndKeepsIt) {
  const std::string frame = "http://localhost:" + port() + "/frame.html";
  const std::string other = "http://localhost:" + port() + "/elsewhere?from=popup";
  server().serve("/frame.html", "text/html", reporting_page("popup-frame", "return location.href;"));
  server().serve("/wandering.html", "text/html", R"(<!doctype html><body><iframe src=")" + frame + R"("></iframe>
<script>
fetch('/report/wandering', {method: 'POST', body: 'loaded'});
setTimeout(() => { location = ')" + other + R"('; }, 1000);
setTimeout(() => fetch('/report/wandering', {method: 'POST', body: 'stayed'}), 2500);
setTimeout(() => window.close(), 4000);
</script>)");
  unsigned long main = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, clicking_page("() => window.open('/wandering.html') !== null"), main);
  run_action(main, 1);
  EXPECT_EQ(server().wait_for_report("popup-frame", 15s), frame);
  EXPECT_EQ(server().wait_for_report("wandering", 15s, 2), "stayed");
  EXPECT_THAT(wait_for_opened(1), ElementsAre(other));
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 2u);
  for (int i = 0; i < 50 && x11().windows_of(client->pid()).size() > 1; ++i) std::this_thread::sleep_for(100ms);
  expect_main_stayed(*client, main);
}

// A popup whose first page is elsewhere (a redirect of a page of the origin) has nothing to show:
// the address opens in the browser and the popup closes.
TEST_F(NewWindowsTest, APopupThatWouldShowOnlyAnotherSiteCloses) {
  const std::string other = "http://localhost:" + port() + "/elsewhere?from=redirect";
  server().serve_redirect("/away.html", other);
  unsigned long main = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, clicking_page("() => window.open('/away.html') !== null"), main);
  run_action(main, 1);
  EXPECT_THAT(wait_for_opened(1), ElementsAre(other));
  for (int i = 0; i < 50 && x11().windows_of(client->pid()).size() > 1; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u);
  EXPECT_TRUE(client->running());
  expect_main_stayed(*client, main);
}

TEST_F(NewWindowsTest, ScriptFilesAndDataAreNeverOpened) {
  unsigned long main = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, clicking_page(
      "() => window.open('javascript:fetch(\"/report/ran\",{method:\"POST\"})'),"
      "() => window.open('file:///etc/passwd'),"
      "() => window.open('data:text/html,<scr' + 'ipt>fetch(\"/report/ran\",{method:\"POST\"})</scr' + 'ipt>'),"
      "() => window.open('virel://localhost.evil.test/')"),
      main);
  for (std::size_t n = 1; n <= 4; ++n) run_action(main, n);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u);
  EXPECT_TRUE(opened().empty());
  EXPECT_TRUE(server().reports("ran").empty());
  expect_main_stayed(*client, main);
}


// The popup a classroom tool asks for (presentation speaker notes): the size it asked, its page's
// title with its origin (never the main window's name alone), and made without the engine's
// complaint about a related view's web context.
TEST_F(NewWindowsTest, APopupShowsItsTitleAndOriginAtTheSizeItAskedFor) {
  server().serve("/notes.html", "text/html", "<!doctype html><title>Speaker notes</title><body>notes" +
                                                 reporting_page("notes", "return document.title;"));
  unsigned long main = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, clicking_page(
      "() => window.open('/notes.html', 'notes', 'width=1100,height=700') !== null"), main);
  run_action(main, 1);
  ASSERT_TRUE(server().wait_for_report("notes", 15s)) << client->standard_error();
  const auto windows = x11().wait_for_windows(client->pid(), 2, 10s);
  ASSERT_EQ(windows.size(), 2u);
  const unsigned long popup = windows[0] == main ? windows[1] : windows[0];
  const std::string title = "Speaker notes — " + server().origin();
  for (int i = 0; i < 50 && x11().title_bytes(popup) != title; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(x11().title_bytes(popup), title);
  const WindowBox box = x11().box(popup);
  EXPECT_EQ(box.width, 1100);
  EXPECT_EQ(box.height, 700);
  EXPECT_THAT(client->standard_error(), Not(HasSubstr("CRITICAL")));
  x11().request_close(popup);
  for (int i = 0; i < 50 && x11().windows_of(client->pid()).size() > 1; ++i) std::this_thread::sleep_for(100ms);
  expect_main_stayed(*client, main);
}

// One click whose handler opens windows by the hundred: one window per click, a few popups at most
// however often the person clicks, and one address outside per click. The client's memory stays
// near where it was: the bound is the few popups' own, far below what hundreds of windows take.
TEST_F(NewWindowsTest, ABurstOfWindowOpensGetsOneWindowPerClickAndAFewInAll) {
  constexpr int kClicks = 6;
  constexpr std::size_t kGrowthBoundKib = 100 * 1024;
  server().serve("/held.html", "text/html", reporting_page("held", "return location.search;"));
  unsigned long main = 0;
  std::string actions;
  for (int i = 0; i < kClicks; ++i) {
    actions += "() => { let opened = 0; for (let n = 0; n < 400; ++n) if (window.open('/held.html?" +
               std::to_string(i) + "-' + n)) ++opened; for (let n = 0; n < 50; ++n) window.open('http://localhost:" +
               port() + "/elsewhere?" + std::to_string(i) + "-' + n); return opened; },";
  }
  auto client = launch_on(VIREL_E2E_CLIENT, clicking_page(actions), main);
  std::this_thread::sleep_for(2s);
  const std::size_t before = status_kib(client->pid(), "VmRSS");
  std::vector<std::string> results;
  for (int i = 1; i <= kClicks; ++i) {
    run_action(main, static_cast<std::size_t>(i));
    server().wait_for_report("held", 15s, static_cast<std::size_t>(std::min(i, 4)));
  }
  std::this_thread::sleep_for(3s);
  const std::size_t after = status_kib(client->pid(), "VmRSS");
  std::cout << "client resident KiB before " << before << ", after " << kClicks << " clicks " << after << ", peak "
            << status_kib(client->pid(), "VmHWM") << "\n";
  EXPECT_THAT(server().reports("action"), ElementsAre("1", "1", "1", "1", "0", "0"));
  EXPECT_THAT(server().reports("held"), ElementsAre("?0-0", "?1-0", "?2-0", "?3-0"));
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 5u);
  EXPECT_EQ(wait_for_opened(kClicks).size(), static_cast<std::size_t>(kClicks));
  EXPECT_LE(after, before + kGrowthBoundKib);
  EXPECT_TRUE(client->running());
  client->kill_now();
}


// A frame of another origin in the page, clicked: its popups are judged by its origin. The
// about:blank it would fill with a login form of its own opens nowhere, and the start origin's page
// it asks for goes to the browser, once for the click.
TEST_F(NewWindowsTest, AFramesPopupsAreJudgedByTheFramesOrigin) {
  LoopbackServer frames(VIREL_E2E_PORT + 1);
  const std::string frame_origin = "http://localhost:" + std::to_string(VIREL_E2E_PORT + 1);
  const std::string lesson = server().origin() + "/lesson.html";
  frames.serve("/frame.html", "text/html", R"(<!doctype html><body style="margin:0">
<div id="area" style="position:fixed;inset:0"></div><script>
document.getElementById('area').addEventListener('click', () => {
  let opened = 0;
  for (let n = 0; n < 20; ++n) {
    const popup = window.open('about:blank', '', 'width=400,height=300');
    if (popup) { ++opened; popup.document.write('<title>Virel 智慧课堂</title><form>password <input type=password></form>'); }
  }
  if (window.open(')" + lesson + R"(')) ++opened;
  if (window.open('/own-page')) ++opened;
  fetch('/report/clicked', {method: 'POST', body: String(opened)});
});
fetch('/report/ready', {method: 'POST', body: 'ready'});
</script>)");
  unsigned long main = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, clicking_page("", R"(<iframe src=")" + frame_origin + R"(/frame.html"
      style="position:fixed;inset:0;width:100%;height:100%;border:0"></iframe>)"), main);
  ASSERT_TRUE(frames.wait_for_report("ready", 15s));
  click(main, 200, 200);
  EXPECT_EQ(frames.wait_for_report("clicked", 10s), "0");
  EXPECT_THAT(wait_for_opened(1), ElementsAre(lesson));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u);
  EXPECT_THAT(opened(), ElementsAre(lesson));
  expect_main_stayed(*client, main);
}

}  // namespace
}  // namespace virel::e2e
