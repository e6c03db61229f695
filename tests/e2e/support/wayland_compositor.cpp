#include "wayland_compositor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace virel::e2e {

WaylandCompositor::WaylandCompositor(const std::string& x_display, const std::filesystem::path& runtime_dir,
                                     const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
  const std::filesystem::path config = home / "weston.ini";
  // No panel: the whole output is the work area. No idle blanking during the test.
  std::ofstream(config) << "[core]\nidle-time=0\n[shell]\npanel-position=none\n";
  const std::string log = (home / "weston.log").string();
  const std::string config_option = "--config=" + config.string();
  const std::string socket_option = std::string("--socket=") + kSocket;
  const std::string width_option = "--width=" + std::to_string(kOutputWidth);
  const std::string height_option = "--height=" + std::to_string(kOutputHeight);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    setenv("DISPLAY", x_display.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    execlp("weston", "weston", "--backend=x11-backend.so", config_option.c_str(), socket_option.c_str(),
           width_option.c_str(), height_option.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::filesystem::path socket = runtime_dir / kSocket;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(socket)) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      throw std::runtime_error("weston did not start (scripts/install-deps installs it); its output is in " + log);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

WaylandCompositor::~WaylandCompositor() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace virel::e2e
