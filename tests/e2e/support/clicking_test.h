// The fixture of tests in which the person clicks in the main window: the client is launched on a
// page that reports /report/loaded, and clicks are real pointer input (xdotool).
#pragma once

#include "client_test.h"

namespace virel::e2e {

class ClickingTest : public ClientTest {
 protected:
  // Serves `page` as the start page, launches `executable` and waits for the page and its window.
  std::unique_ptr<ChildProcess> launch_on(const std::string& executable, const std::string& page,
                                          unsigned long& window);
  // A click at (x, y) of the window; near the top-left corner by default, which a centred popup or
  // dialog never covers.
  void click(unsigned long window, int x = 30, int y = 30);
  // Focuses the window and types `keys` (xdotool key names, such as "alt+a").
  void press(unsigned long window, const std::string& keys);
};

}  // namespace virel::e2e
