// Ending on the system's request: the signals of a logout, a shutdown, `kill` or a terminal close
// the window as its close button does, the client exits 0 and what the page stored is kept.
#include <gtest/gtest.h>
#include <signal.h>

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

// A second signal while the window closes ends the client at once, by that signal. The client is
// stopped while both are sent, so that both are pending when it runs again: the window's close
// takes longer than that.
TEST_F(EndingTest, ASecondSignalWhileClosingEndsAtOnce) {
  server().serve("/index.html", "text/html", reporting_page("loaded", "return 1;"));
  auto client = launch(VIREL_E2E_CLIENT);
  ASSERT_TRUE(server().wait_for_report("loaded", 30s)) << client->standard_error();
  for (const int signal_number : {SIGSTOP, SIGTERM, SIGINT, SIGCONT}) ASSERT_EQ(::kill(client->pid(), signal_number), 0);
  const auto status = client->wait_for_exit(15s);
  ASSERT_TRUE(status);
  // Whichever of the two the loop saw second ended it.
  EXPECT_TRUE(*status == 128 + SIGINT || *status == 128 + SIGTERM) << *status;
}

}  // namespace
}  // namespace virel::e2e
