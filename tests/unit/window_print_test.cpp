// When the print dialog opens: sequences of the person's input, the page's requests, the window's
// print key and the dialog's close, and the dialogs they open.
#include "core/policy/window_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace virel {
namespace {

struct PrintCase {
  const char* name;
  // "input", "page", "key", "close"; each "page" and "key" is followed by whether it opened
  std::vector<std::string> steps;
  std::vector<bool> opened;  // for each "page" and "key", in order
};

TEST(WindowPrint, APageGetsOneDialogPerGestureOfThePerson) {
  const std::vector<PrintCase> cases = {
      {"a page that asks by itself", {"page", "page", "page"}, {false, false, false}},
      {"a click, then a loop of requests", {"input", "page", "close", "page", "page"}, {true, false, false}},
      {"requests while the dialog is open", {"input", "page", "input", "page", "close"}, {true, false}},
      {"a gesture that came while it was open is the next one", {"input", "page", "input", "close", "page"},
       {true, true}},
      {"two clicks before the request are one gesture", {"input", "input", "page", "close", "page"}, {true, false}},
      {"each click again", {"input", "page", "close", "input", "page", "close", "input", "page"}, {true, true, true}},
      {"the print key needs no click", {"key", "close", "key"}, {true, true}},
      {"not while the dialog is open", {"key", "key", "input", "page"}, {true, false, false}},
      // The key's own press reaches the page as a key press: the page cannot print again on it.
      {"the key uses its own press", {"input", "key", "close", "page"}, {true, false}},
      {"a page's dialog keeps the key from opening a second", {"input", "page", "key", "close", "key"},
       {true, false, true}},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowPrint print;
    std::vector<bool> opened;
    for (const std::string& step : c.steps) {
      if (step == "input") print.person_input();
      if (step == "page") opened.push_back(print.page_asks());
      if (step == "key") opened.push_back(print.key_pressed());
      if (step == "close") print.dialog_closed();
    }
    EXPECT_EQ(opened, c.opened);
  }
}

TEST(PersonGestures, EachInputIsUsedOnceAndAnOlderOneNotAfterANewer) {
  PersonGestures gestures;
  EXPECT_FALSE(gestures.use_latest()) << "no input yet";
  gestures.input();
  const std::uint64_t first = gestures.latest();
  gestures.input();
  const std::uint64_t second = gestures.latest();
  EXPECT_TRUE(gestures.use(second));
  EXPECT_FALSE(gestures.use(first)) << "an older input after a newer one was used";
  EXPECT_FALSE(gestures.use(second)) << "used twice";
  EXPECT_FALSE(gestures.use_latest());
  gestures.input();
  EXPECT_TRUE(gestures.use_latest());
}

}  // namespace
}  // namespace virel
