// The core's one-shot timers on the test clock: a Timer fires once, a restart replaces the pending
// one, and a Timer that goes first never fires.
#include <gtest/gtest.h>

#include "fake_desktop.h"

namespace virel::testing {
namespace {

using std::chrono::milliseconds;

TEST(Timer, FiresOnceWhenDueAndNeverAfterItGoesOrIsReplaced) {
  FakeClock clock;
  std::vector<std::string> fired;
  Timer first;
  first.start(clock, milliseconds(2000), [&] { fired.push_back("first"); });
  EXPECT_TRUE(first.pending());
  clock.advance(milliseconds(1999));
  EXPECT_TRUE(fired.empty());
  clock.advance(milliseconds(1));
  EXPECT_EQ(fired, std::vector<std::string>{"first"});
  EXPECT_FALSE(first.pending());
  clock.advance(milliseconds(10000));
  EXPECT_EQ(fired.size(), 1u) << "a one-shot timer fired again";

  first.start(clock, milliseconds(100), [&] { fired.push_back("replaced"); });
  first.start(clock, milliseconds(200), [&] { fired.push_back("second"); });
  {
    Timer gone;
    gone.start(clock, milliseconds(50), [&] { fired.push_back("gone"); });
  }
  clock.advance(milliseconds(300));
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(clock.pending(), 0u);
}

// What a fired timer does may start the next one, as a back-off does: the fake clock fires that one
// too when time passes it, in order.
TEST(Timer, ATimerMayRestartItselfFromItsCallback) {
  FakeClock clock;
  Timer backoff;
  std::vector<milliseconds> at;
  std::function<void()> step = [&] {
    at.push_back(clock.now());
    if (at.size() < 3) backoff.start(clock, milliseconds(1000) * at.size() * 2, step);
  };
  const milliseconds start = clock.now();
  backoff.start(clock, milliseconds(1000), step);
  clock.advance(milliseconds(60000));
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0] - start, milliseconds(1000));
  EXPECT_EQ(at[1] - start, milliseconds(3000));
  EXPECT_EQ(at[2] - start, milliseconds(7000));
}

}  // namespace
}  // namespace virel::testing
