// A window that keeps the lesson going: a start page that cannot be opened shows the client's own
// failure page with the reason and a Retry that works; a content process that ends is reloaded
// once, and a loop of ends stops at the failure page; a page that hangs gets the person's choice,
// but never over a dialog that is open. The rules and their timers are the core's
// (tests/unit/page_recovery_test.cpp); these tests show what the engine does in each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "support/web_process.h"
#include "support/scripted_server.h"
#include "support/window_test.h"

namespace virel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kHeadline[] = "无法连接 Virel 智慧课堂";

class RecoveryTest : public WindowTest {
 protected:
  // A client whose page stops answering soon after it loaded.
  std::unique_ptr<ChildProcess> launch_with_stuck_page(unsigned long& window) {
    server().serve("/index.html", "text/html", reporting_page("stuck", "setTimeout(() => { for (;;) {} }, 300); return 'spinning'"));
    auto client = launch(VIREL_E2E_CLIENT);
    window = window_of(*client);
    EXPECT_EQ(server().wait_for_report("stuck", 30s), "spinning") << client->standard_error();
    std::this_thread::sleep_for(500ms);
    return client;
  }
  // Reload on the not-responding question brings a page that answers.
  void reload_recovers(ChildProcess& client, unsigned long question) {
    server().serve("/index.html", "text/html", reporting_page("calm", "return 'loaded'"));
    keys(question, {"alt+r"});  // 重新加载(_R)
    EXPECT_EQ(server().wait_for_report("calm", 30s), "loaded") << client.standard_error();
  }
};

// A self-signed certificate for 127.0.0.1, made for this test, and a TLS server that presents it.
std::unique_ptr<ChildProcess> untrusted_tls_server(const std::filesystem::path& folder) {
  const std::string key = (folder / "key.pem").string();
  const std::string certificate = (folder / "certificate.pem").string();
  const std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"}};
  std::string output;
  const int made = run_command({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", certificate},
                               env, &output);
  if (made != 0) throw std::runtime_error("openssl req failed: " + output);
  auto server = std::make_unique<ChildProcess>(ChildOptions{
      {"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(VIREL_E2E_PORT), "-cert", certificate, "-key",
       key, "-www", "-quiet"},
      env, {}, folder.string()});
  std::this_thread::sleep_for(500ms);  // s_server says nothing when it listens
  return server;
}

std::string http_answer(const std::string& head, const std::string& body, std::size_t content_length) {
  return "HTTP/1.1 " + head + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(content_length) + "\r\nConnection: close\r\n\r\n" + body;
}

enum class StartPage { server_down, unavailable, cut_off, untrusted_certificate };

struct FailureCase {
  const char* name;
  StartPage start_page;
  const char* language;  // LANG of the client
  std::vector<std::string> page_shows;
};

TEST_F(RecoveryTest, AStartPageThatCannotBeOpenedShowsTheReason) {
  // The server's own 503 page and the cut-off page must not be what the window shows.
  const std::string cut_off_body = "<!doctype html><html><body><p>partial page " + std::string(8192, 'x');
  const std::vector<FailureCase> cases = {
      {"nothing listens", StartPage::server_down, "C.UTF-8", {kHeadline, "课堂服务器拒绝了连接", "重试"}},
      {"a server error", StartPage::unavailable, "zh_CN.UTF-8", {kHeadline, "HTTP 503", "重试"}},
      {"in English", StartPage::unavailable, "en_US.UTF-8", {"Cannot connect to Virel", "HTTP 503", "Retry"}},
      {"reset mid-page", StartPage::cut_off, "C.UTF-8", {kHeadline, "连接意外中断"}},
      {"an untrusted certificate", StartPage::untrusted_certificate, "C.UTF-8", {kHeadline, "安全证书不受信任"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedServer> scripted;
    std::unique_ptr<ChildProcess> tls;
    std::string executable = VIREL_E2E_CLIENT;
    switch (c.start_page) {
      case StartPage::server_down: break;
      case StartPage::unavailable:
        scripted = std::make_unique<ScriptedServer>(
            VIREL_E2E_PORT, http_answer("503 Service Unavailable", "<p>server's own page</p>", 25), Ending::close);
        break;
      case StartPage::cut_off:
        scripted = std::make_unique<ScriptedServer>(VIREL_E2E_PORT, http_answer("200 OK", cut_off_body, 100000),
                                                    Ending::reset);
        break;
      case StartPage::untrusted_certificate:
        tls = untrusted_tls_server(home());
        executable = VIREL_E2E_HTTPS_CLIENT;
        break;
    }
    auto client = launch(executable, {{"LANG", c.language}});
    const unsigned long window = window_of(*client);
    const std::string text = page_text(window, c.page_shows.back());
    for (const std::string& shown : c.page_shows) EXPECT_THAT(text, HasSubstr(shown)) << client->standard_error();
    EXPECT_THAT(text, Not(HasSubstr("server's own page")));
    EXPECT_THAT(text, Not(HasSubstr("partial page")));
    if (scripted) {
      EXPECT_GE(scripted->connections(), 1);
    }
    EXPECT_EQ(close_and_wait(*client, window), 0);
  }
}

// The back-off, the network's return and the other retries are the core's (page_recovery_test.cpp);
// here the engine delivers the Retry button's navigation, which opens the failed address again.
TEST_F(RecoveryTest, RetryOnTheFailurePageOpensTheStartPageAgain) {
  // A certificate is never retried by itself: only the button retries it.
  auto tls = untrusted_tls_server(home());
  auto client = launch(VIREL_E2E_HTTPS_CLIENT);
  const unsigned long window = window_of(*client);
  ASSERT_THAT(page_text(window, "安全证书"), HasSubstr(kHeadline));
  tls.reset();
  keys(window, {"Return"});  // the Retry button has the focus
  EXPECT_THAT(page_text(window, "拒绝了连接"), HasSubstr("拒绝了连接")) << client->standard_error();
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(RecoveryTest, APageCannotUseTheRetryAddress) {
  // Away from the failure page, the Retry address neither opens nor retries anything.
  server().serve("/index.html", "text/html", reporting_page("own", R"(
    setTimeout(() => {
      location.href = 'http://virel-retry.invalid/?';
      setTimeout(() => fetch('/report/still', {method: 'POST', body: location.href}), 500);
    }, 100);
    return 'loaded';)"));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("own", 30s)) << client->standard_error();
  EXPECT_EQ(server().wait_for_report("still", 15s), server().origin() + "/index.html");
  EXPECT_EQ(server().reports("own").size(), 1u);
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(RecoveryTest, AnEndedContentProcessReloadsOnceAndALoopStopsAtTheFailurePage) {
  server().serve("/index.html", "text/html", reporting_page("alive", "return 'loaded'"));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = window_of(*client);
  ASSERT_TRUE(server().wait_for_report("alive", 30s)) << client->standard_error();

  const pid_t first = web_process_of(client->pid());
  ASSERT_GT(first, 0);
  ::kill(first, SIGKILL);
  EXPECT_TRUE(server().wait_for_report("alive", 30s, 2)) << "not reloaded: " << client->standard_error();

  // The second end soon after: no more reloads, the failure page instead.
  pid_t second = -1;
  for (int i = 0; i < 100 && (second = web_process_of(client->pid())) == first; ++i) std::this_thread::sleep_for(100ms);
  ASSERT_GT(second, 0);
  ASSERT_NE(second, first);
  ::kill(second, SIGKILL);
  const std::string text = page_text(window, "页面多次意外停止运行");
  EXPECT_THAT(text, HasSubstr(kHeadline));
  EXPECT_THAT(text, HasSubstr("页面多次意外停止运行"));
  EXPECT_EQ(server().reports("alive").size(), 2u);

  keys(window, {"Return"});  // Retry
  EXPECT_TRUE(server().wait_for_report("alive", 30s, 3)) << client->standard_error();
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(RecoveryTest, AHungPageAsksToWaitOrReloadAndReloadRecovers) {
  unsigned long window = 0;
  auto client = launch_with_stuck_page(window);
  // What a person does at a page that does not answer: click or type, and nothing happens.
  keys(window, {"a"});
  const auto dialog = dialog_of(*client, window);
  ASSERT_TRUE(dialog) << "no question: " << client->standard_error();
  reload_recovers(*client, *dialog);
  EXPECT_EQ(x11().wait_for_windows(client->pid(), 1, 1s).size(), 1u);
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(RecoveryTest, TheNotRespondingQuestionWaitsForThePrintDialogToClose) {
  unsigned long window = 0;
  auto client = launch_with_stuck_page(window);
  // A key that the stuck page does not take makes the engine notice it within seconds; the print
  // dialog opens meanwhile, as when the person prints the lesson.
  keys(window, {"a", "ctrl+p"});
  const auto print = dialog_of(*client, window);
  ASSERT_TRUE(print) << "no print dialog: " << client->standard_error();
  // Well past the engine's notice and the grace: the print dialog is alone over the window.
  std::this_thread::sleep_for(9s);
  EXPECT_EQ(x11().windows_of(client->pid()).size(), 2u) << "a question covers the print dialog";

  // Closed, it leaves the page that still does not answer: now the person is asked.
  keys(*print, {"Escape"});
  std::optional<unsigned long> question;
  for (int i = 0; i < 150 && !question; ++i) {
    for (unsigned long w : x11().windows_of(client->pid())) {
      if (w != window && w != *print) question = w;
    }
    if (!question) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(question) << "no question once the print dialog closed: " << client->standard_error();
  reload_recovers(*client, *question);
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

}  // namespace
}  // namespace virel::e2e
