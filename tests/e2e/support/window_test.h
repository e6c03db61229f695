// The fixture of end-to-end tests that work a client's window as a person does: its window and
// dialogs as the X server sees them, and the text of its page.
#pragma once

#include "client_test.h"
#include "desktop_input.h"

namespace virel::e2e {

class WindowTest : public ClientTest {
 protected:
  // The client's first window, once it is shown.
  unsigned long window_of(ChildProcess& client) {
    const auto windows = x11().wait_for_windows(client.pid(), 1, 30s);
    if (windows.empty()) ADD_FAILURE() << "no window: " << client.standard_error();
    return windows.empty() ? 0 : windows.front();
  }
  // The client's other window (a dialog of `window`), once it is shown.
  std::optional<unsigned long> dialog_of(ChildProcess& client, unsigned long window) {
    for (unsigned long w : x11().wait_for_windows(client.pid(), 2, 15s)) {
      if (w != window) return w;
    }
    return std::nullopt;
  }
  void keys(unsigned long window, const std::vector<std::string>& chords) { press_keys(display_name(), window, chords); }
  std::string page_text(unsigned long window, const std::string& needle, std::chrono::milliseconds timeout = 30s) {
    return wait_for_page_text(display_name(), window, needle, timeout);
  }
};

}  // namespace virel::e2e
