/*
 * Feeds after_content_end a series of times at which the content process ended and checks whether
 * each end leads to a reload or to the failure page.
 */
#include "core/policy/content_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace virel {
namespace {

using namespace std::chrono_literals;

struct EndsCase {
  const char* name;
  // Pairs by index with actions, so both lists need the same length.
  std::vector<std::chrono::seconds> ends;  // when the content process ended, in order
  std::vector<ContentEndAction> actions;
};

TEST(ContentEndTest, ReloadsOnceThenStopsALoop) {
  using enum ContentEndAction;
  const std::vector<EndsCase> cases = {
      {"one end reloads", {10s}, {reload}},
      {"an end soon after shows the failure page", {10s, 15s}, {reload, show_failure_page}},
      {"just inside the window", {0s, 29s}, {reload, show_failure_page}},
      {"at the window's edge it is a new end", {0s, 30s}, {reload, reload}},
      {"ends far apart each reload", {0s, 100s, 200s}, {reload, reload, reload}},
      {"a loop stays a loop", {0s, 5s, 10s}, {reload, show_failure_page, show_failure_page}},
      {"after a quiet spell it reloads again", {0s, 5s, 60s}, {reload, show_failure_page, reload}},
  };
  for (const EndsCase& c : cases) {
    // One record for the whole case, since each answer depends on the ends before it. With 0s, 5s,
    // 60s the second end comes 5 seconds after the first and stops the reloads; the third comes 55
    // seconds later and reloads again.
    ContentEnds ends;
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
      EXPECT_EQ(after_content_end(ends, c.ends[i]), c.actions[i]) << c.name << ", end " << i;
    }
  }
}

}  // namespace
}  // namespace virel
