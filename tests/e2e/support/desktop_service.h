// A program that desktop tests run beside the client (a window manager, a Wayland compositor):
// started with its own environment and output folder, waited for until it serves, and ended with
// its process group when the object goes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "child_process.h"

namespace virel::e2e {

class DesktopService {
 public:
  // Throws std::runtime_error naming `what` if the program ends, or `is_up` stays false for 20 s.
  DesktopService(const std::string& what, ChildOptions options, const std::function<bool()>& is_up);

 private:
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace virel::e2e
