#include "desktop_input.h"

#include <thread>

#include "child_process.h"

namespace virel::e2e {
namespace {

std::map<std::string, std::string> display_env(const std::string& display) {
  return {{"DISPLAY", display}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}};
}

}  // namespace

void press_keys(const std::string& display, unsigned long window, const std::vector<std::string>& keys) {
  const std::map<std::string, std::string> env = display_env(display);
  run_command({"/usr/bin/xdotool", "windowfocus", "--sync", std::to_string(window)}, env);
  std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--clearmodifiers", "--delay", "50"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  run_command(argv, env);
}

std::string copy_page_text(const std::string& display, unsigned long window) {
  const std::map<std::string, std::string> env = display_env(display);
  press_keys(display, window, {"ctrl+a", "ctrl+c"});
  std::string text;
  if (run_command({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, env, &text) != 0) return "";
  return text;
}

std::string wait_for_page_text(const std::string& display, unsigned long window, const std::string& needle,
                               std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    text = copy_page_text(display, window);
    if (text.find(needle) != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return text;
}

}  // namespace virel::e2e
