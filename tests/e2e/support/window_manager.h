// A window manager on the test's virtual display, as users run the client: Openbox from Debian,
// with its default configuration. Up once the constructor returns; stopped by the destructor.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace virel::e2e {

class WindowManager {
 public:
  // `home` holds the manager's own settings and output; throws std::runtime_error if it does not
  // come up (scripts/install-deps installs it).
  WindowManager(const std::string& display, const std::filesystem::path& home);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace virel::e2e
