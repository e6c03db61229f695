// An Xvfb server of the test's own, 1920 x 1080 x 24, on a display number the server picks.
#pragma once

#include <sys/types.h>

#include <string>

namespace virel::e2e {

class VirtualDisplay {
 public:
  VirtualDisplay();  // throws std::runtime_error if Xvfb does not come up
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }  // e.g. ":7"
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace virel::e2e
