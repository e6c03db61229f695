// The usual keys of a browser window, the page's own closing and its question before it goes:
// keys and clicks synthesised through the X server, the effect read back from the page (its
// reports to the loopback server) or from the client's windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/input_method.h"
#include "support/window_test.h"

namespace virel::e2e {
namespace {


using WindowKeysTest = WindowTest;

// A page that reports each time it is shown, under its own name (from the back-forward cache too),
// and fills the window with a link.
std::string page(const std::string& name, const std::string& link) {
  // One visit gives one report, whichever way it comes. A fresh load runs the script, whose return
  // value is the report; a restore from the back-forward cache does not run it again and shows
  // only as a pageshow with persisted set. Reporting on every pageshow would count a fresh load
  // twice and upset the numbers the test waits for.
  return reporting_page(name, "document.body.insertAdjacentHTML('beforeend', '<a href=\"" + link +
                                  "\" style=\"display:block;height:100vh\">" + name + "</a>');"
                                  "addEventListener('pageshow', (e) => { if (e.persisted) fetch('/report/" + name +
                                  "', {method: 'POST', body: 'again'}); });"
                                  "return '" + name + "'");
}

TEST_F(WindowKeysTest, ReloadKeysReloadAndAltArrowsWalkTheHistory) {
  server().serve("/index.html", "text/html", page("first", "/second.html"));
  server().serve("/second.html", "text/html", page("second", "/index.html"));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("first", 30s)) << client->standard_error();

  // Running total of the first page's reports, the initial load included; each ++loads is the
  // number that must have arrived by then. The three reload keys bring it to 4, the held F5 to 5
  // and Alt+Left to 6, so a step added in between has to keep the count in step.
  std::size_t loads = 1;
  for (const char* reload : {"F5", "ctrl+r", "ctrl+shift+r"}) {
    keys(window, {reload});
    EXPECT_TRUE(server().wait_for_report("first", 15s, ++loads)) << reload << " did not reload";
  }
  // Held down, F5 reloads once, however often the system repeats it.
  xdotool(display_name(), {"windowfocus", "--sync", std::to_string(window)});
  // Press and release are sent separately, with the pause between them, so that the key repeats as
  // it would under a finger.
  xdotool(display_name(), {"keydown", "F5"});
  std::this_thread::sleep_for(1500ms);
  xdotool(display_name(), {"keyup", "F5"});
  EXPECT_TRUE(server().wait_for_report("first", 15s, ++loads)) << "a held F5 did not reload";
  // The wait above returns as soon as the fifth report is in. This pause gives surplus reloads
  // time to report too, so that the exact count below can catch them.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server().reports("first").size(), loads) << "a held F5 reloaded again and again";

  // The link is a block as high as the viewport, so a click at 50, 50 lands on it without
  // measuring the page.
  xdotool(display_name(), {"mousemove", "--window", std::to_string(window), "50", "50", "click", "1"});
  ASSERT_TRUE(server().wait_for_report("second", 15s)) << "the link was not followed";
  keys(window, {"alt+Left"});
  EXPECT_TRUE(server().wait_for_report("first", 15s, ++loads)) << "Alt+Left did not go back";
  keys(window, {"alt+Right"});
  EXPECT_TRUE(server().wait_for_report("second", 15s, 2)) << "Alt+Right did not go forward";
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

// With a Chinese input method, the reload keys in the middle of a composition are the input
// method's and the page's (which sees them composing, as in the bare engine): the text being typed
// stays. Once nothing is composed, F5 reloads again.
TEST_F(WindowKeysTest, ReloadKeysLeaveAnInputMethodsCompositionAlone) {
  // Comes before the client because the client is launched with this object's environment. Locals
  // are destroyed in reverse order, so the input method also outlives the client.
  const InputMethod pinyin(client_env(), home() / "input-method");
  server().serve("/index.html", "text/html", reporting_page("typing", R"(
    document.body.insertAdjacentHTML('beforeend', '<textarea id="text" style="width:90vw;height:80vh"></textarea>');
    const text = document.getElementById('text');
    text.focus();
    text.addEventListener('compositionend', () => setTimeout(() => fetch('/report/typed', {method: 'POST', body: text.value}), 100));
    addEventListener('keydown', (e) => { if (e.key === 'F5' || e.code === 'KeyR') fetch('/report/reload-key', {method: 'POST', body: e.key + ' ' + e.isComposing}); });
    return 'ready';)"));
  auto client = launch(VIREL_E2E_CLIENT, pinyin.client_env());
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("typing", 30s)) << client->standard_error();
  xdotool(display_name(), {"windowfocus", "--sync", std::to_string(window)});
  // The text area covers 90% of the width and 80% of the height, so this point lies inside it and
  // the typing below goes there.
  xdotool(display_name(), {"mousemove", "--window", std::to_string(window), "100", "100", "click", "1"});
  std::this_thread::sleep_for(300ms);
  xdotool(display_name(), {"type", "--delay", "100", "nihao"});
  std::this_thread::sleep_for(500ms);

  // Three presses, three reload-key reports: the page matches F5 by its key and R by its physical
  // code, since the key value changes with Shift. Each body ends in isComposing, so " true" at the
  // end shows that the composition was still open at that press.
  keys(window, {"F5", "ctrl+F5", "ctrl+shift+r"});
  ASSERT_TRUE(server().wait_for_report("reload-key", 15s, 3))
      << "the keys did not reach the page; it saw " << ::testing::PrintToString(server().reports("reload-key"));
  EXPECT_THAT(server().reports("reload-key"), ::testing::Each(::testing::EndsWith(" true")));
  keys(window, {"space"});  // the first candidate
  EXPECT_EQ(server().wait_for_report("typed", 15s), "你好") << client->standard_error();
  // The page script sends "typing" on each load, so a second report here would mean that a key had
  // reloaded the page and dropped the text.
  EXPECT_EQ(server().reports("typing").size(), 1u) << "reloaded in the middle of the composition";

  keys(window, {"F5"});
  EXPECT_TRUE(server().wait_for_report("typing", 15s, 2)) << "F5 did not reload without a composition";
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(WindowKeysTest, ZoomKeysAndCtrlWheelChangeNothing) {
  // The page measures its zoom after every key and wheel turn that reaches it.
  server().serve("/index.html", "text/html", reporting_page("zoom", R"(
    const measure = (what) => setTimeout(() => fetch('/report/zoom', {method: 'POST',
        body: what + ' ' + window.devicePixelRatio + ' ' + window.innerWidth}), 300);
    addEventListener('keydown', (e) => { if (e.ctrlKey && e.key !== 'Control') measure('key ' + e.key); });
    addEventListener('wheel', (e) => { if (e.ctrlKey) measure('wheel'); }, {passive: true});
    return 'start ' + window.devicePixelRatio + ' ' + window.innerWidth;)"));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = window_of(*client);
  const auto start = server().wait_for_report("zoom", 30s);
  ASSERT_TRUE(start) << client->standard_error();
  // Keeps everything from the first space on: "start 1 1280" leaves " 1 1280", the ratio and width
  // that each later report, such as "wheel 1 1280", must end with. The leading space stays so that
  // a ratio of 11 cannot pass for 1.
  const std::string zoom = start->substr(start->find(' '));

  keys(window, {"ctrl+plus", "ctrl+equal", "ctrl+minus", "ctrl+0"});
  xdotool(display_name(), {"mousemove", "--window", std::to_string(window), "100", "100", "keydown", "ctrl", "click",
                           "4", "click", "4", "keyup", "ctrl"});
  // Seven is the start report, four key combinations and two wheel clicks (button 4 turns the
  // wheel up). Waiting for them proves that the input reached the page; otherwise an unchanged
  // zoom could just mean that nothing had arrived.
  const auto last = server().wait_for_report("zoom", 15s, 7);
  ASSERT_TRUE(last) << "the page saw: " << ::testing::PrintToString(server().reports("zoom"));
  for (const std::string& report : server().reports("zoom")) {
    EXPECT_THAT(report, ::testing::EndsWith(zoom)) << report;
  }
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(WindowKeysTest, CtrlFFindsInThePageAndCtrlPOpensThePrintDialog) {
  server().serve("/index.html", "text/html", reporting_page("find", R"(
    document.body.insertAdjacentHTML('beforeend', '<p>alpha beta</p><p>the Needle in the page</p>');
    document.addEventListener('selectionchange', () => {
      const text = String(getSelection());
      if (text) fetch('/report/selection', {method: 'POST', body: text});
    });
    return 'ready';)"));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("find", 30s)) << client->standard_error();

  keys(window, {"ctrl+f"});
  // The typing below names no window and goes to whatever has the focus, so the search field needs
  // a moment to take it.
  std::this_thread::sleep_for(300ms);
  xdotool(display_name(), {"type", "--delay", "50", "needle"});
  xdotool(display_name(), {"key", "Return"});
  const auto selection = server().wait_for_report("selection", 15s);
  ASSERT_TRUE(selection) << "nothing was found";
  // The page's own spelling, although "needle" was typed: the search ignores case, and what it
  // finds becomes the page's selection.
  EXPECT_EQ(*selection, "Needle");
  xdotool(display_name(), {"key", "Escape"});

  keys(window, {"ctrl+p"});
  const auto dialog = dialog_of(*client, window);
  ASSERT_TRUE(dialog) << "no print dialog";
  keys(*dialog, {"Escape"});
  // Polls for up to five seconds until the main window is the client's only one, since the dialog
  // does not vanish at the moment of the key press.
  for (int i = 0; i < 50 && x11().windows_of(client->pid()).size() > 1; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u) << "the print dialog stayed";
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(WindowKeysTest, WindowCloseFromThePageClosesTheWindowAndTheClientEnds) {
  // The timer lets the script return first, so that "bye" is reported before the page closes its
  // window. Nothing outside asks the client to end.
  server().serve("/index.html", "text/html", reporting_page("closing", "setTimeout(() => window.close(), 300); return 'bye'"));
  auto client = launch(VIREL_E2E_CLIENT);
  ASSERT_TRUE(server().wait_for_report("closing", 30s)) << client->standard_error();
  EXPECT_EQ(client->wait_for_exit(15s), 0) << client->standard_error();
}

TEST_F(WindowKeysTest, APageThatAsksToStayIsAskedNativelyAndTheAnswerHolds) {
  server().serve("/index.html", "text/html", reporting_page("unsaved", R"(
    addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = 'unsaved'; return 'unsaved'; });
    addEventListener('keydown', () => fetch('/report/typed', {method: 'POST', body: 'yes'}));
    return 'ready';)"));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("unsaved", 30s)) << client->standard_error();
  // The engine asks only for a page that the person has clicked in.
  xdotool(display_name(), {"mousemove", "--window", std::to_string(window), "50", "50", "click", "1"});
  keys(window, {"a"});
  // This report shows that the page has received input, so the close request below does not
  // overtake the click and the key.
  ASSERT_TRUE(server().wait_for_report("typed", 15s));

  x11().request_close(window);
  auto question = dialog_of(*client, window);
  ASSERT_TRUE(question) << "no question: " << client->standard_error();
  // Alt with the underlined letter presses the button by its mnemonic, so the test needs no button
  // position.
  keys(*question, {"alt+s"});  // 留下(_S)
  EXPECT_FALSE(client->wait_for_exit(2s)) << "the window closed although the person stayed";

  // Staying must not settle the matter for good: a second request has to bring the question up
  // again, and only the answer to leave ends the client, with 0.
  x11().request_close(window);
  question = dialog_of(*client, window);
  ASSERT_TRUE(question) << "no question the second time";
  keys(*question, {"alt+l"});  // 离开(_L)
  EXPECT_EQ(client->wait_for_exit(15s), 0) << client->standard_error();
}

}  // namespace
}  // namespace virel::e2e
