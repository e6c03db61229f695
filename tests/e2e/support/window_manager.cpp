#include "window_manager.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace virel::e2e {
namespace {

// A window manager owns the manager selection of its screen while it runs (ICCCM 2.8).
bool manager_is_up(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const bool up = XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False)) != None;
  XCloseDisplay(display);
  return up;
}

}  // namespace

WindowManager::WindowManager(const std::string& display, const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
  const std::string log = (home / "openbox.log").string();
  const std::string home_text = home.string();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("HOME", home_text.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_text + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_text + "/cache").c_str(), 1);
    execlp("openbox", "openbox", static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!manager_is_up(display)) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      throw std::runtime_error("openbox did not start on " + display + " (scripts/install-deps installs it)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

WindowManager::~WindowManager() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace virel::e2e
