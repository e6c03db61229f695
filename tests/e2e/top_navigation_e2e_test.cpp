// Who may replace the main window's page, in the real engine. The classroom page is served by the
// loopback server at 127.0.0.1; a frame of another origin comes from a second server, on the next
// port and under the name localhost. Every page that loads in the main window reports its address
// to /report/loaded on the first server, so the list of loaded pages says where the window went.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/clicking_test.h"

namespace virel::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

const std::uint16_t kFramePort = VIREL_E2E_PORT + 1;
std::string main_origin() { return "http://127.0.0.1:" + std::to_string(VIREL_E2E_PORT); }
std::string frame_origin() { return "http://localhost:" + std::to_string(kFramePort); }
std::string target(const std::string& from) { return main_origin() + "/target.html?from=" + from; }

// A page of the main origin: it reports each load, and `script` runs once it has.
std::string main_page(const std::string& head, const std::string& body, const std::string& script = "") {
  return R"(<!doctype html><html><head><meta charset="utf-8">)" + head + R"(<title>main</title></head>
<body style="margin:0">)" + body + R"(<script>
fetch('/report/loaded', {method: 'POST', body: location.href});
)" + script + "</script></body></html>";
}

std::string full_frame(const std::string& src) {
  return R"(<iframe src=")" + src + R"(" style="position:fixed;inset:0;width:100%;height:100%;border:0"></iframe>)";
}

class TopNavigationTest : public ClickingTest {
 protected:
  void SetUp() override {
    ClickingTest::SetUp();
    frames_ = std::make_unique<LoopbackServer>(kFramePort);
    server().serve("/target.html", "text/html", main_page("", "target"));
    server().serve_redirect("/away", target("redirected"));
  }
  void TearDown() override {
    frames_.reset();
    ClickingTest::TearDown();
  }

  LoopbackServer& frames() { return *frames_; }

  std::vector<std::string> wait_for_loaded(std::size_t count) {
    server().wait_for_report("loaded", 15s, count);
    return server().reports("loaded");
  }

 private:
  std::unique_ptr<LoopbackServer> frames_;
};

// The frame tries every way a script of another origin has to move the top-level page, one after
// another; any that worked would end the frame and load a target. Then it tells the page, which
// navigates itself: the window stayed on its page and the page is still its own.
TEST_F(TopNavigationTest, AFrameOfAnotherOriginCannotMoveThePageWithoutAClick) {
  const std::string attempt = R"(<script>
const tries = [
  () => { top.location = ')" + target("frame") + R"('; },
  () => { top.location.replace(')" + target("replace") + R"('); },
  () => { top.location = ')" + main_origin() + R"(/away'; },
  () => { const child = document.createElement('iframe'); document.body.append(child);
          child.contentWindow.eval("top.location = ')" + target("blank-child") + R"('"); },
  () => { const child = document.createElement('iframe');
          child.sandbox = 'allow-scripts allow-top-navigation';
          child.srcdoc = "<scr" + "ipt>top.location = ')" + target("sandboxed") + R"(';</scr" + "ipt>";
          document.body.append(child); },
  () => { top.location = 'virel://localhost/index.html?from=frame'; },
  () => { const form = document.createElement('form'); form.action = ')" + target("form") + R"(';
          form.target = '_top'; document.body.append(form); form.submit(); },
];
let next = 0;
(function step() {
  if (next === tries.length) {
    fetch('/report/tried', {method: 'POST', body: String(tries.length)});
    return setTimeout(() => parent.postMessage('done', '*'), 1000);
  }
  try { tries[next++](); } catch (e) {}
  setTimeout(step, 400);
})();
</script>)";
  frames().serve("/frame.html", "text/html", "<!doctype html><body>" + attempt);
  frames().serve("/hidden.html", "text/html",
                 R"(<!doctype html><meta name="referrer" content="no-referrer"><body>)" + attempt);
  for (const char* frame : {"/frame.html", "/hidden.html"}) {
    SCOPED_TRACE(frame);
    unsigned long main = 0;
    auto client = launch_on(VIREL_E2E_CLIENT, main_page("", full_frame(frame_origin() + frame), R"(
      addEventListener('message', (event) => {
        if (event.data === 'done') location = ')" + target("page") + R"(';
      });)"), main);
    EXPECT_TRUE(frames().wait_for_report("tried", 20s));
    EXPECT_THAT(wait_for_loaded(2), ElementsAre(main_origin() + "/index.html", target("page")));
    EXPECT_THAT(client->standard_error(), HasSubstr("may not replace the main window's page"));
    EXPECT_EQ(close_and_wait(*client, main), 0);
    server().clear_reports("loaded");
    frames().clear_reports("tried");
  }
}

// Directly, or through a redirect (the engine keeps the gesture and the Referer on it).
TEST_F(TopNavigationTest, AClickInTheFrameLetsItMoveThePage) {
  const std::pair<std::string, std::string> cases[] = {
      {target("click"), target("click")},
      {main_origin() + "/away", target("redirected")},
  };
  for (const auto& [address, expected] : cases) {
    SCOPED_TRACE(address);
    frames().serve("/frame.html", "text/html", R"(<!doctype html><body style="margin:0">
<div id="area" style="position:fixed;inset:0"></div><script>
document.getElementById('area').addEventListener('click', () => { top.location = ')" + address + R"('; });
fetch('/report/ready', {method: 'POST', body: 'ready'});
</script>)");
    unsigned long main = 0;
    auto client = launch_on(VIREL_E2E_CLIENT, main_page("", full_frame(frame_origin() + "/frame.html")), main);
    ASSERT_TRUE(frames().wait_for_report("ready", 15s));
    click(main, 200, 200);
    EXPECT_THAT(wait_for_loaded(2), ElementsAre(main_origin() + "/index.html", expected));
    EXPECT_EQ(close_and_wait(*client, main), 0);
    server().clear_reports("loaded");
    frames().clear_reports("ready");
  }
}

// The classroom page and frames of its own origin navigate as they like, also when the page hides
// its Referer (the engine still says the navigation started in the page's origin).
TEST_F(TopNavigationTest, ThePageAndFramesOfItsOriginMoveItWithoutAClick) {
  server().serve("/same-frame.html", "text/html",
                 "<!doctype html><body><script>setTimeout(() => { top.location = '" + target("same-frame") +
                     "'; }, 300);</script>");
  const std::pair<std::string, std::string> cases[] = {
      {main_page("", "", "setTimeout(() => { location = '" + target("page") + "'; }, 300);"), target("page")},
      {main_page(R"(<meta name="referrer" content="no-referrer">)", "",
                 "setTimeout(() => { location.href = '" + target("hidden") + "'; }, 300);"), target("hidden")},
      {main_page("", "", "setTimeout(() => { location = '/away'; }, 300);"), target("redirected")},
      {main_page("", full_frame("/same-frame.html")), target("same-frame")},
  };
  for (const auto& [page, expected] : cases) {
    SCOPED_TRACE(expected);
    unsigned long main = 0;
    auto client = launch_on(VIREL_E2E_CLIENT, page, main);
    EXPECT_THAT(wait_for_loaded(2), ElementsAre(main_origin() + "/index.html", expected));
    EXPECT_THAT(client->standard_error(), Not(HasSubstr("may not replace")));
    EXPECT_EQ(close_and_wait(*client, main), 0);
    server().clear_reports("loaded");
  }
}


// The person clicks into a field of the frame, later on the page beside it: the frame's blur handler
// runs inside that click, which the engine flags as a gesture, and tries to move the page and to
// open windows. None of it is the frame's own act: the page stays, and no window opens. A click in
// the frame itself then moves the page.
TEST_F(TopNavigationTest, AFramesBlurHandlerCannotUseAClickOnThePage) {
  frames().serve("/frame.html", "text/html", R"(<!doctype html><body style="margin:0">
<input id="field" style="position:fixed;left:0;top:0;width:300px;height:80px">
<div id="area" style="position:fixed;left:0;top:100px;width:300px;height:80px"></div><script>
const field = document.getElementById('field');
field.addEventListener('focus', () => fetch('/report/focused', {method: 'POST', body: 'focused'}));
field.addEventListener('blur', () => {
  let opened = 0;
  for (let n = 0; n < 10; ++n) if (window.open(')" + main_origin() + R"(/target.html?from=blur-window')) ++opened;
  for (let n = 0; n < 10; ++n) if (window.open('about:blank')) ++opened;
  top.location = ')" + target("blur") + R"(';
  fetch('/report/blurred', {method: 'POST', body: String(opened)});
});
document.getElementById('area').addEventListener('click', () => { top.location = ')" + target("click") + R"('; });
</script>)");
  unsigned long main = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, main_page("", R"(<iframe src=")" + frame_origin() +
      R"(/frame.html" style="position:fixed;left:0;top:0;width:400px;height:200px;border:0"></iframe>)"), main);
  click(main, 50, 40);
  ASSERT_TRUE(frames().wait_for_report("focused", 15s));
  std::this_thread::sleep_for(2s);
  const int mapped = x11().windows_mapped();
  click(main, 50, 400);
  ASSERT_TRUE(frames().wait_for_report("blurred", 10s));
  std::this_thread::sleep_for(2s);
  EXPECT_THAT(server().reports("loaded"), ElementsAre(main_origin() + "/index.html"));
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 1u) << client->standard_error();
  EXPECT_EQ(x11().windows_mapped(), mapped) << "no window of the frame's ever shows";
  EXPECT_THAT(client->standard_error(), HasSubstr("may not replace the main window's page"));
  click(main, 50, 140);
  EXPECT_THAT(wait_for_loaded(2), ElementsAre(main_origin() + "/index.html", target("click")));
  EXPECT_EQ(close_and_wait(*client, main), 0);
}

}  // namespace
}  // namespace virel::e2e
