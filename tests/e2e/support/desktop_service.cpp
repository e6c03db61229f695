/*
 * Starts a helper program and holds the constructor until the caller's check succeeds, asking
 * every 50 ms.
 */
#include "desktop_service.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace virel::e2e {

DesktopService::DesktopService(const std::string& what, ChildOptions options, const std::function<bool()>& is_up) {
  std::filesystem::create_directories(options.output_dir);
  // Copied before options is moved into the child process, because the error message below still
  // needs the folder.
  const std::string output = options.output_dir;
  process_ = std::make_unique<ChildProcess>(std::move(options));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!is_up()) {
    if (!process_->running() || std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(what + " did not start (scripts/install-deps installs it); its output is in " + output);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace virel::e2e
