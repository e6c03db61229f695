/*
 * Finds processes by reading /proc. read_stat turns one stat line into a name and a parent,
 * descendants_of builds a tree from those parents, and web_process_of searches it again and again
 * until a name matches or time runs out.
 */
#include "web_process.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace virel::e2e {
namespace {

struct Stat {
  std::string name;
  pid_t parent = 0;
};

// /proc/<pid>/stat: "pid (comm) state ppid ...", where comm may hold spaces and parentheses.
bool read_stat(pid_t pid, Stat& stat) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  // The last parenthesis ends the name: "7 (a) b) S 3" gives the name "a) b" and the parent 3.
  const std::size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > line.size()) return false;
  stat.name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  rest >> state >> stat.parent;
  return static_cast<bool>(rest);
}

}  // namespace

std::vector<pid_t> descendants_of(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    Stat stat;
    // A process can end between the listing and this read; it is then left out.
    if (read_stat(std::stoi(name), stat)) children.emplace(stat.parent, std::stoi(name));
  }
  std::vector<pid_t> found;
  std::vector<pid_t> next{root};
  while (!next.empty()) {
    const pid_t parent = next.back();
    next.pop_back();
    // A child is recorded when its parent is expanded and queued for its own turn, which puts
    // parents ahead of their children.
    for (auto [child, end] = children.equal_range(parent); child != end; ++child) {
      found.push_back(child->second);
      next.push_back(child->second);
    }
  }
  return found;
}

std::string process_name(pid_t pid) {
  Stat stat;
  return read_stat(pid, stat) ? stat.name : std::string();
}

pid_t parent_of(pid_t pid) {
  Stat stat;
  return read_stat(pid, stat) ? stat.parent : 0;
}

pid_t web_process_of(pid_t client, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const pid_t pid : descendants_of(client)) {
      // The kernel keeps 15 bytes of a name, so the comparison uses the cut form.
      if (process_name(pid) == "WebKitWebProces") return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return -1;
}

}  // namespace virel::e2e
