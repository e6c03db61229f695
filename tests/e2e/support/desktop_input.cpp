/*
 * Drives a window by running xdotool and reads its text back through the clipboard with xclip.
 * Reading builds on pressing keys, so each read also moves the focus and replaces the page's
 * selection.
 */
#include "desktop_input.h"

#include <thread>

#include "child_process.h"

namespace virel::e2e {
namespace {

std::map<std::string, std::string> display_env(const std::string& display) {
  return {{"DISPLAY", display}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}};
}

}  // namespace

void xdotool(const std::string& display, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"/usr/bin/xdotool"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  run_command(argv, display_env(display));
}

void press_keys(const std::string& display, unsigned long window, const std::vector<std::string>& keys) {
  // --sync waits until the window has the focus; without it the first keys could reach whichever
  // window had it before.
  xdotool(display, {"windowfocus", "--sync", std::to_string(window)});
  std::vector<std::string> arguments = {"key", "--clearmodifiers", "--delay", "50"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  xdotool(display, arguments);
}

std::string copy_page_text(const std::string& display, unsigned long window) {
  press_keys(display, window, {"ctrl+a", "ctrl+c"});
  std::string text;
  if (run_command({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, display_env(display), &text) != 0) return "";
  return text;
}

std::string wait_for_page_text(const std::string& display, unsigned long window, const std::string& needle,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    // The deadline is checked only between reads, so a slow read can overrun it, and a zero
    // timeout returns an empty string without reading.
    text = copy_page_text(display, window);
    if (text.find(needle) != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return text;
}

}  // namespace virel::e2e
