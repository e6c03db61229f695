// New windows and links in the real engine. The person clicks in the main window (xdotool); each
// click runs the page's next action. A default-browser stand-in, registered the desktop's way (a
// desktop entry and mimeapps.list in the test's XDG folders), records what it is asked to open.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/clicking_test.h"

namespace virel::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string port() { return std::to_string(VIREL_E2E_PORT); }

// The main page: it reports each load, and every click anywhere in it runs the next action.
std::string clicking_page(const std::string& actions) {
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>main</title></head>
<body style="margin:0"><div id="area" style="position:fixed;inset:0"></div><script>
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

}  // namespace
}  // namespace virel::e2e
