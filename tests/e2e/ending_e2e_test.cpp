// Ending on the system's request: the signals of a logout, a shutdown, `kill` or a terminal close
// the window as its close button does, the client exits 0 and what the page stored is kept.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "support/client_test.h"

namespace virel::e2e {
namespace {

class EndingTest : public ClientTest {};

// Each run reads what the run before stored, stores its own value and is then ended by a signal.
TEST_F(EndingTest, SignalsCloseTheWindowKeepWhatThePageStoredAndExitZero) {
  server().serve("/index.html", "text/html", reporting_page("stored", R"(
    const before = localStorage.getItem('ended-by') || 'nothing';
    localStorage.setItem('ended-by', 'run ' + (Number(localStorage.getItem('runs') || '0') + 1));
    localStorage.setItem('runs', String(Number(localStorage.getItem('runs') || '0') + 1));
    return before;)"));
  struct Ending {
    const char* name;
    int signal_number;
  };
  const Ending endings[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  std::size_t run = 0;
  for (const Ending& ending : endings) {
    ++run;
    auto client = launch(VIREL_E2E_CLIENT);
    const auto before = server().wait_for_report("stored", 30s, run);
    ASSERT_TRUE(before) << ending.name << ": " << client->standard_error();
    EXPECT_EQ(*before, run == 1 ? "nothing" : "run " + std::to_string(run - 1)) << ending.name;
    ASSERT_EQ(::kill(client->pid(), ending.signal_number), 0);
    EXPECT_EQ(client->wait_for_exit(15s), 0) << ending.name << ": " << client->standard_error();
    EXPECT_EQ(client->standard_error(), "") << ending.name;
  }
  auto last = launch(VIREL_E2E_CLIENT);
  const auto stored = server().wait_for_report("stored", 30s, run + 1);
  ASSERT_TRUE(stored) << last->standard_error();
  EXPECT_EQ(*stored, "run " + std::to_string(run));
  const auto windows = x11().wait_for_windows(last->pid(), 1, 10s);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(close_and_wait(*last, windows[0]), 0);
}

// A window that was never shown closes too: the client does not wait for it.
TEST_F(EndingTest, ASignalAlsoClosesAWindowNeverShown) {
  server().serve("/index.html", "text/html", reporting_page("loaded", "return 1;"));
  auto client = launch(VIREL_E2E_HIDDEN_WINDOW_CLIENT);  // "main", and "hidden", created but not visible
  ASSERT_TRUE(server().wait_for_report("loaded", 30s)) << client->standard_error();
  ASSERT_EQ(::kill(client->pid(), SIGTERM), 0);
  EXPECT_EQ(client->wait_for_exit(15s), 0);
  EXPECT_EQ(client->standard_error(), "");
}

// Whether the process handles `signal_number` itself, from the caught-signals mask in /proc.
bool catches(pid_t pid, int signal_number) {
  const std::string status = read_text_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigCgt:\t");
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  return (mask >> (signal_number - 1)) & 1;
}

// A second signal once the first has started the close ends the client at once, by that signal.
TEST_F(EndingTest, ASecondSignalWhileClosingEndsAtOnce) {
  server().serve("/index.html", "text/html", reporting_page("loaded", "return 1;"));
  auto client = launch(VIREL_E2E_CLIENT);
  ASSERT_TRUE(server().wait_for_report("loaded", 30s)) << client->standard_error();
  ASSERT_TRUE(catches(client->pid(), SIGINT));
  ASSERT_EQ(::kill(client->pid(), SIGTERM), 0);
  // The client hands the three signals back to the system's default once it starts closing.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (catches(client->pid(), SIGINT) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(catches(client->pid(), SIGINT));
  ASSERT_EQ(::kill(client->pid(), SIGINT), 0);
  EXPECT_EQ(client->wait_for_exit(15s), 128 + SIGINT);
}

}  // namespace
}  // namespace virel::e2e
