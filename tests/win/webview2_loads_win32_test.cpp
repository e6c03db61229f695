// The WebView2 adapter's recovery and keys end to end in the real virel.exe under wine, against the
// stand-in runtime: failed navigations and the failure page, its Retry, a link that downloads,
// crashed and hung content, the browser process's end, the keys the window answers and the context
// menu it cuts. The rules and their timers are the core's (tests/unit/page_recovery_test.cpp);
// these tests show what the engine does. The engine's translation tables (error statuses, menu item
// names, labels) are checked directly.
//
// The stand-in cannot draw the failure page: what the person would read (its headline and reason)
// is taken from the document the adapter hands over, and the navigations from the stand-in's log.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/policy/content_recovery.h"
#include "core/policy/failure_page.h"
#include "core/policy/load_failure.h"
#include "standin_client.h"
#include "win32/network_win32.h"
#include "win32/language_win32.h"
#include "win32/text_win32.h"
#include "win32/keys_win32.h"
#include "win32/recovery_win32.h"

namespace virel::win32 {
namespace {

using namespace test::standin;
using namespace std::chrono_literals;

constexpr const char* kStart = "https://virel.tarvelin.cn/index.html";

std::string completed(int success, COREWEBVIEW2_WEB_ERROR_STATUS error, int http = 0) {
  return "navigation-completed\t" + std::to_string(success) + "\t" + std::to_string(error) + "\t" + std::to_string(http);
}
std::string process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) { return "process-failed\t" + std::to_string(kind); }
std::string wait(int milliseconds) { return "wait\t" + std::to_string(milliseconds); }
// The person presses the failure page's Retry button: its form goes where the page says.
const std::string kPressRetry = "press-retry";
// A page of its own naming the Retry address.
const std::string kPageUsesRetryAddress = "navigation-starting\thttp://virel-retry.invalid/?";

ClientRun run(std::vector<std::string> events) {
  events.push_back("close");
  const RegisteredRuntime registered;
  ClientRun ran = run_with_standin(events);
  remove_data_folder();
  return ran;
}

// Where `line` first is in the log, from `from` on; the log's size when it is not.
std::size_t position(const std::vector<std::string>& log, const std::string& line, std::size_t from = 0) {
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i] == line) return i;
  }
  return log.size();
}

std::size_t count(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

// The failure page's headline and reason in the client's language, as its document writes them.
void expect_failure_page(const ClientRun& ran, const LoadFailure& failure) {
  const Language language = desktop_language();
  EXPECT_EQ(lines_after(ran.log, "document "),
            std::vector<std::string>({"h1 " + html_escape(failure_headline(language)),
                                      "p " + html_escape(failure_reason(failure, language))}));
}

// ---- the engine's words, translated ------------------------------------------------------------

struct StatusCase {
  const char* name;
  bool success;
  COREWEBVIEW2_WEB_ERROR_STATUS status;
  int http_status;
  std::optional<FailureKind> kind;  // none: the document shown is the page's own
};

// Which status answers the start address with our page is the core's; here the engine's words.
TEST(NavigationFailure, TheEnginesEndOfANavigationIsOneOfTheCoresFailures) {
  const StatusCase cases[] = {
      {"a page that loads", true, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200, std::nullopt},
      {"a server's answer with an error status", false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 503, std::nullopt},
      {"a 404 is the application's", false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 404, std::nullopt},
      {"a name that does not resolve", false, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, 0,
       FailureKind::host_not_found},
      {"nothing listens", false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0, FailureKind::connection_refused},
      {"no answer in time", false, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, 0, FailureKind::timed_out},
      {"the network is gone", false, COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, 0, FailureKind::offline},
      {"a reset in the middle of the page", false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET, 200,
       FailureKind::connection_reset},
      {"an aborted connection before any answer", false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 0,
       FailureKind::connection_reset},  // also a navigation that became a download, which the download tells
      {"the page's own window.stop()", false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 200,
       std::nullopt},
      {"a name the certificate does not carry", false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT,
       0, FailureKind::certificate},
      {"an expired certificate", false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED, 0,
       FailureKind::certificate},
      {"a revoked certificate", false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED, 0,
       FailureKind::certificate},
      {"an untrusted certificate", false, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, 0,
       FailureKind::certificate},
      {"a bad client certificate", false, COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS, 0,
       FailureKind::certificate},
      {"a navigation cancelled or replaced", false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0,
       std::nullopt},
      {"a login the engine asks for", false, COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED,
       401, std::nullopt},
      {"a proxy login", false, COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED, 407,
       std::nullopt},
      {"an unreachable server", false, COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE, 0, FailureKind::other},
      {"a broken redirect", false, COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED, 0, FailureKind::other},
      {"an unknown failure before any answer", false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 0,
       FailureKind::other},
  };
  for (const StatusCase& c : cases) {
    EXPECT_EQ(navigation_failure(c.success, c.status, c.http_status), c.kind) << c.name;
  }
}

TEST(MenuItemNames, TheEnginesItemsAreTheCoresItems) {
  const std::pair<const char*, MenuItem> cases[] = {
      {"cut", MenuItem::cut},
      {"copy", MenuItem::copy},
      {"copyLinkLocation", MenuItem::copy},
      {"copyImage", MenuItem::copy},
      {"paste", MenuItem::paste},
      {"pasteAndMatchStyle", MenuItem::paste},
      {"selectAll", MenuItem::select_all},
      {"reload", MenuItem::reload},
      {"stop", MenuItem::stop},
      {"inspectElement", MenuItem::inspect},
      {"openLinkInNewWindow", MenuItem::open_in_new_window},
      {"openImageInNewTab", MenuItem::open_in_new_window},
      {"saveAs", MenuItem::save},
      {"saveLinkAs", MenuItem::save},
      {"saveImageAs", MenuItem::save},
      {"back", MenuItem::other},
      {"print", MenuItem::other},
      {"emoji", MenuItem::other},
      {"spellCheck", MenuItem::other},
      {"custom", MenuItem::other},
      {"opener", MenuItem::other},  // only alike
      {"", MenuItem::other},
  };
  for (const auto& [name, item] : cases) EXPECT_EQ(menu_item_of_name(name), item) << name;
}

TEST(Win32Label, AnUnderscoreMarksTheAccessKey) {
  EXPECT_EQ(win32_mnemonic("_Wait"), L"&Wait");
  EXPECT_EQ(win32_mnemonic("等待(_W)"), L"等待(&W)");
  EXPECT_EQ(win32_mnemonic("Save & _quit"), L"Save && &quit");
  EXPECT_EQ(win32_mnemonic("snake__case"), L"snake_case");
}

TEST(Network, ConnectivityWithTrafficIsANetwork) {
  EXPECT_FALSE(has_network(NLM_CONNECTIVITY_DISCONNECTED));
  EXPECT_FALSE(has_network(NLM_CONNECTIVITY(NLM_CONNECTIVITY_IPV4_NOTRAFFIC | NLM_CONNECTIVITY_IPV6_NOTRAFFIC)));
  EXPECT_TRUE(has_network(NLM_CONNECTIVITY_IPV4_LOCALNETWORK));
  EXPECT_TRUE(has_network(NLM_CONNECTIVITY(NLM_CONNECTIVITY_IPV4_NOTRAFFIC | NLM_CONNECTIVITY_IPV6_INTERNET)));
}

// The system's network list answers and takes our listener (wine's sends it no changes, so the
// retry when a network comes back is not raised here).
TEST(Network, TheMonitorListensToTheSystemsNetworkList) {
  const std::unique_ptr<NetworkMonitor> monitor = NetworkMonitor::start([] {});
  ASSERT_NE(monitor, nullptr);
}

// ---- failed loads --------------------------------------------------------------------------------

// The Retry button's form goes through the engine as the page's own navigation, which the window
// cancels and answers with the address that failed; the same address from a page opens nothing.
TEST(FailedLoads, RetryOnOurPageOpensTheFailedAddressAgain) {
  const ClientRun ran = run({
      kPageUsesRetryAddress,  // no failure page showing: nothing
      completed(0, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID),
      wait(300),
      kPressRetry,
      wait(300),
  });
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;
  expect_failure_page(ran, LoadFailure{FailureKind::certificate});
  // The Retry address is never opened; the start page is opened again, only after the button.
  std::size_t cancelled = 0;
  for (const std::string& line : lines_after(ran.log, "navigation ")) {
    if (line.ends_with("http://virel-retry.invalid/? cancelled")) ++cancelled;
  }
  EXPECT_EQ(cancelled, 2u) << ::testing::PrintToString(lines_after(ran.log, "navigation "));
  const std::string start = std::string("navigate ") + kStart;
  EXPECT_EQ(count(ran.log, start), 2u);
  const auto pressed = std::find_if(ran.log.rbegin(), ran.log.rend(), [](const std::string& line) {
    return line.ends_with("http://virel-retry.invalid/? cancelled");
  });
  EXPECT_GT(position(ran.log, start, position(ran.log, start) + 1),
            static_cast<std::size_t>(ran.log.rend() - pressed - 1));
}

// A link whose answer the server sends as a download: the engine ends the navigation as an
// aborted connection. The page stays, and nothing retries the address, which would download again.
TEST(FailedLoads, ALinkThatDownloadsKeepsThePageAndDownloadsOnce) {
  const ClientRun ran = run({
      "navigation-starting\thttps://virel.tarvelin.cn/lesson",
      completed(1, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200),
      "click\t100\t100",  // the person follows the link
      "download-link\t1\thttps://virel.tarvelin.cn/files/notes.pdf\tC:\\users\\notes.pdf\tapplication/pdf",
      "settle",
      wait(3000),  // past the back-off's first step
  });
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;
  EXPECT_EQ(lines_after(ran.log, "download 1 path ").size(), 1u) << ::testing::PrintToString(ran.log);
  EXPECT_TRUE(lines_after(ran.log, "download 2 ").empty()) << "downloaded again";
  EXPECT_TRUE(lines_after(ran.log, "navigate-to-string ").empty()) << "our page replaced the lesson";
  EXPECT_EQ(lines_after(ran.log, "navigate "), std::vector<std::string>({kStart}));
}

TEST(FailedLoads, AServerErrorOnTheStartPageShowsOurPageUntilAnotherPageTakesItsPlace) {
  const ClientRun ran = run({
      completed(1, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 503),
      wait(200),
      // The person leaves our page for another one (a key, the history): nothing is retried after.
      "navigation-starting\thttps://virel.tarvelin.cn/lesson",
      completed(1, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200),
      kPageUsesRetryAddress,  // the new page names the Retry address: ignored
      wait(3000),
  });
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;
  expect_failure_page(ran, LoadFailure{FailureKind::server_error, 503});
  EXPECT_EQ(lines_after(ran.log, "navigate "), std::vector<std::string>({kStart}));
}

TEST(FailedLoads, TheFailurePagesOriginHasNoHostRights) {
  // The engine gives a document of NavigateToString an opaque origin (about:blank), which its
  // requests carry as "null"; the bridge script (and its key) is in every document.
  const std::string command = "http://virel-ipc.localhost/plugin%3Aapp%7Cversion";
  const ClientRun ran = run({
      completed(0, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED),
      wait(200),
      request("POST", command, "{}", {"Origin: null", "Virel-Invoke-Key: {key}"}),
      request("POST", command, "{}", {"Origin: about:blank", "Virel-Invoke-Key: {key}"}),
  });
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;
  EXPECT_TRUE(has(ran.log, "response 1 status 400"));
  EXPECT_TRUE(has(ran.log, "response 1 body " + test::hex("\"Origin header is not a valid URL\"")));
  EXPECT_TRUE(has(ran.log, "response 2 status 400"));
  EXPECT_FALSE(has(ran.log, "response 2 body " + test::hex("\"1.0.0\"")));
}

// ---- crashed and hung content ------------------------------------------------------------------

TEST(CrashedContent, AFirstEndReloadsAndASecondWithinThirtySecondsShowsOurPage) {
  const ClientRun ran = run({
      // A frame's process or a helper of the engine ending is the engine's to mend.
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED),
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED),
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED),
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED),
      wait(3000),  // no automatic retry after a loop of ends
  });
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;
  EXPECT_EQ(count(ran.log, "reload"), 1u);
  EXPECT_LT(position(ran.log, "reload"), ran.log.size());
  expect_failure_page(ran, LoadFailure{FailureKind::content_crashed});
  EXPECT_EQ(lines_after(ran.log, "navigate "), std::vector<std::string>({kStart}));
}

// The engine's browser process ends with every web view: the window makes a new environment and
// web view, which opens the page it showed; when that ends too, the client ends as a failed setup.
TEST(CrashedContent, TheBrowserProcessEndingRecreatesTheWebViewOnceThenTheClientEnds) {
  const std::string lesson = "https://virel.tarvelin.cn/lesson";
  const ClientRun ran = run({
      "navigation-starting\t" + lesson,
      completed(1, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, 200),
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED),
      wait(1500),
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED),
      wait(3000),
  });
  EXPECT_EQ(ran.exit_code, 101u) << ran.standard_error;
  EXPECT_EQ(lines_after(ran.log, "environment ").size(), 2u);
  EXPECT_EQ(lines_after(ran.log, "controller for a window ").size(), 2u);
  EXPECT_EQ(lines_after(ran.log, "navigate "), std::vector<std::string>({kStart, lesson}));
  EXPECT_TRUE(lines_after(ran.log, "webview 1 is closed").empty()) << "the ended web view was used";
  EXPECT_NE(ran.standard_error.find("virel: the WebView2 browser process ended (exit code -1073741819); the web "
                                    "view is made again"),
            std::string::npos)
      << ran.standard_error;
  EXPECT_NE(ran.standard_error.find("Failed to setup app: cannot create the web view: the WebView2 browser process "
                                    "ended again (exit code -1073741819)"),
            std::string::npos)
      << ran.standard_error;
}

struct Found {
  DWORD process;
  std::wstring title;
  HWND window = nullptr;
};

BOOL CALLBACK find_titled(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<Found*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (process != found->process && IsWindowVisible(window) && found->title == title) {
    found->window = window;
    return FALSE;
  }
  return TRUE;
}

struct Button {
  std::wstring label;
  HWND window = nullptr;
};

BOOL CALLBACK find_button(HWND window, LPARAM data) {
  auto* button = reinterpret_cast<Button*>(data);
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  if (button->label == text) {
    button->window = window;
    return FALSE;
  }
  return TRUE;
}

// Answers the client's question about a page that does not answer, from this process, with the
// button labelled `answer`; counts the questions seen.
class Answerer {
 public:
  explicit Answerer(std::string answer) : answer_(std::move(answer)) {
    thread_ = std::thread([this] { answer_questions(); });
  }
  ~Answerer() {
    stop_ = true;
    thread_.join();
  }
  int asked() const { return asked_; }
  bool wait_was_default() const { return wait_default_; }

 private:
  void answer_questions() {
    const UnresponsiveQuestion words = unresponsive_question(desktop_language());
    while (!stop_) {
      Found found{GetCurrentProcessId(), *to_utf16(words.title)};
      EnumWindows(&find_titled, reinterpret_cast<LPARAM>(&found));
      if (found.window == nullptr) {
        std::this_thread::sleep_for(50ms);
        continue;
      }
      ++asked_;
      // The dialog may show before its buttons are all there: look until they are, and click
      // again while it stays.
      int clicked_at = -1;
      for (int tries = 0; !stop_ && IsWindow(found.window) && IsWindowVisible(found.window); ++tries) {
        Button wait{win32_mnemonic(words.wait)};
        EnumChildWindows(found.window, &find_button, reinterpret_cast<LPARAM>(&wait));
        Button chosen{win32_mnemonic(answer_)};
        EnumChildWindows(found.window, &find_button, reinterpret_cast<LPARAM>(&chosen));
        if (wait.window != nullptr) {
          wait_default_ = (GetWindowLongW(wait.window, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
        }
        if (chosen.window != nullptr && (clicked_at < 0 || tries - clicked_at >= 20)) {
          SendMessageW(chosen.window, BM_CLICK, 0, 0);
          clicked_at = tries;
        }
        std::this_thread::sleep_for(50ms);
      }
    }
  }
  std::string answer_;
  std::atomic<bool> stop_{false};
  std::atomic<int> asked_{0};
  std::atomic<bool> wait_default_{false};
  std::thread thread_;
};

TEST(HungContent, ReloadEndsTheStuckRendererAndReloadsWithoutCountingACrash) {
  Answerer answerer(unresponsive_question(desktop_language()).reload);
  const ClientRun ran = run({
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED),  // a crash: reloaded
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
      wait(4000),  // the question comes after the grace and is answered within this wait's loop
      wait(1000),  // and the renderer's end reported in this one
  });
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;
  EXPECT_EQ(answerer.asked(), 1);
  EXPECT_TRUE(answerer.wait_was_default());
  // The main frame's renderer, found in the engine's list, is ended; its end is not a second crash
  // within 30 s (which would show our page): the page is reloaded.
  const std::size_t listed = position(ran.log, "process list");
  EXPECT_LT(listed, position(ran.log, "renderer ended"));
  EXPECT_LT(position(ran.log, "renderer ended"), ran.log.size());
  EXPECT_EQ(count(ran.log, "reload"), 2u);
  EXPECT_GT(position(ran.log, "reload", listed), listed);
  EXPECT_TRUE(lines_after(ran.log, "navigate-to-string ").empty());
}

TEST(HungContent, WaitingKeepsThePageAndTheEnginesRepeatsDoNotAskAgainAtOnce) {
  Answerer answerer(unresponsive_question(desktop_language()).wait);
  const ClientRun ran = run({
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
      wait(3500),
      // The engine repeats the report every few seconds while the page stays silent.
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
      wait(1000),
  });
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;
  EXPECT_EQ(answerer.asked(), 1);
  EXPECT_FALSE(has(ran.log, "reload"));
}

// A popup that the engine fills runs in its opener's renderer: ending it on the popup's Reload ends
// the page of the main window too, which is no crash there (one soon after a real crash would
// otherwise show our page).
TEST(HungContent, ARendererEndedForAPopupIsNoCrashOfItsOpener) {
  Answerer answerer(unresponsive_question(desktop_language()).reload);
  const ClientRun ran = run({
      "click\t200\t200",  // the person's click in the page, which opens the popup
      "new-window\thttps://virel.tarvelin.cn/help\t1",
      "settle",
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED),  // the main window's crash
      process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) + "\t2",  // the popup's
      wait(4000),
      wait(1000),
      "window-close\t2",  // the popup's page closes it
      "settle",
  });
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;
  EXPECT_EQ(answerer.asked(), 1);
  EXPECT_LT(position(ran.log, "renderer ended"), ran.log.size());
  EXPECT_EQ(count(ran.log, "reload"), 2u);  // the crash's, and the end's in the main window
  EXPECT_EQ(count(ran.log, "reload webview 2"), 1u);
  EXPECT_TRUE(lines_after(ran.log, "navigate-to-string ").empty()) << "the main window showed our page";
}

// ---- keys and the context menu -------------------------------------------------------------------

struct KeyCase {
  const char* event;  // the stand-in's key line
  bool handled;
};

TEST(Keys, TheWindowTakesTheKeysTheCoreGivesItAndLeavesTheRest) {
  const KeyCase cases[] = {
      {"key\t116", true},              // F5: reload
      {"key\t82\tctrl", true},         // Ctrl+R: reload
      {"key\t116\tctrl", true},        // Ctrl+F5: reload without the cache
      {"key\t82\tctrl\tshift", true},  // Ctrl+Shift+R: the same
      {"key\t80\tctrl", true},         // Ctrl+P: the engine's print dialog
      {"key\t37\talt", true},          // Alt+Left: back (there is no history here)
      {"key\t39\talt", true},          // Alt+Right: forward
      {"key\t70\tctrl", false},        // Ctrl+F: the engine's own find bar
      {"key\t187\tctrl", false},       // Ctrl+=: the record turns zoom hotkeys off
      {"key\t189\tctrl", false},       // Ctrl+-
      {"key\t48\tctrl", false},        // Ctrl+0
      {"key\t65\tctrl", false},        // Ctrl+A: the page's
      {"key\t82", false},              // R alone: the page's
      {"key\t37", false},              // Left alone: the page's
      {"key\t116\talt", false},        // Alt+F5: nothing of the window's
      {"key\t116", true},              // F5 held down: it reloads once
      {"key\t116\theld", true},        // and its repeats are taken, so that the engine does not reload
      {"key\t116\theld", true},
      {"key\t80\tctrl\theld", true},   // Ctrl+P held: one print dialog
  };
  std::vector<std::string> events;
  for (const KeyCase& c : cases) events.push_back(c.event);
  // On the failure page, F5 opens the failed address again instead of reloading our page.
  events.push_back(completed(0, COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT));
  events.push_back(wait(200));
  events.push_back("key\t116");
  const ClientRun ran = run(events);
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;

  const std::vector<std::string> answers = lines_after(ran.log, "key ");
  ASSERT_EQ(answers.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::string key = std::string(cases[i].event).substr(4);
    key = key.substr(0, key.find('\t'));
    EXPECT_EQ(answers[i], key + " handled " + (cases[i].handled ? "1" : "0")) << cases[i].event;
  }
  EXPECT_EQ(answers.back(), "116 handled 1");
  EXPECT_EQ(count(ran.log, "reload"), 3u);
  EXPECT_EQ(count(ran.log, "devtools Page.reload {\"ignoreCache\":true}"), 2u);
  EXPECT_EQ(count(ran.log, "print-ui 0"), 1u);
  EXPECT_TRUE(lines_after(ran.log, "zoom ").empty());
  EXPECT_FALSE(has(ran.log, "go-back"));
  EXPECT_FALSE(has(ran.log, "go-forward"));
  EXPECT_EQ(lines_after(ran.log, "navigate "), std::vector<std::string>({kStart, kStart}));
}

// The record leaves the developer tools unset: on in debug builds only (the test and the client are
// built alike).
#ifdef NDEBUG
constexpr bool kDevTools = false;
#else
constexpr bool kDevTools = true;
#endif

TEST(ContextMenu, OnlyTheItemsTheCoreKeepsStay) {
  const std::string page = "https://virel.tarvelin.cn/index.html";
  const ClientRun ran = run({
      "context-menu\t" + page + "\t-\t|,back,forward,reload,|,|,cut,copy,paste,pasteAndMatchStyle,selectAll,|," +
          "openLinkInNewWindow,saveLinkAs,copyLinkLocation,|,saveImageAs,copyImage,|,inspectElement,|",
      // A group that loses every item takes its separator with it.
      "context-menu\t" + page + "\thttps://elsewhere.example/\topenLinkInNewWindow,|,copyLinkLocation,|,emoji",
  });
  EXPECT_EQ(ran.exit_code, 0u) << ran.standard_error;
  const std::vector<std::string> kept = lines_after(ran.log, "context-menu kept ");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], std::string("back,forward,reload,|,cut,copy,paste,pasteAndMatchStyle,selectAll,|,saveLinkAs,"
                                 "copyLinkLocation,|,saveImageAs,copyImage") +
                         (kDevTools ? ",|,inspectElement" : ""));
  EXPECT_EQ(kept[1], "copyLinkLocation,|,emoji");
}

}  // namespace
}  // namespace virel::win32
