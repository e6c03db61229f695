// What the kernel says of a running process, for the tests' memory bounds.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace virel::e2e {

// A field of /proc/<pid>/status in KiB: VmRSS, the resident memory now, or VmHWM, its peak; 0 when
// the process or the field is not there.
inline std::size_t status_kib(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stoul(line.substr(field.size() + 1));
    }
  }
  return 0;
}

}  // namespace virel::e2e
