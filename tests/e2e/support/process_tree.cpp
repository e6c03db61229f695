#include "process_tree.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace virel::e2e {
namespace {

struct Entry {
  pid_t parent = 0;
  char state = '?';
};

// Every process of the machine: its parent and its state (proc(5): the fields after the command,
// which is in parentheses and may itself hold any character).
std::map<pid_t, Entry> processes() {
  std::map<pid_t, Entry> all;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;  // ended in the meantime
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    Entry process;
    fields >> process.state >> process.parent;
    all[static_cast<pid_t>(std::stol(name))] = process;
  }
  return all;
}

// The living descendants of this process outside `keep`, and its own children among them or
// among the ended ones.
struct Tree {
  std::vector<pid_t> living;
  std::vector<pid_t> children;
};

Tree tree(const std::set<pid_t>& keep) {
  const std::map<pid_t, Entry> all = processes();
  std::multimap<pid_t, pid_t> children_of;
  for (const auto& [pid, process] : all) children_of.emplace(process.parent, pid);
  Tree found;
  std::vector<pid_t> pending{getpid()};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    const auto [first, last] = children_of.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      const pid_t pid = it->second;
      if (keep.contains(pid)) continue;
      if (parent == getpid()) found.children.push_back(pid);
      if (all.at(pid).state != 'Z') found.living.push_back(pid);
      pending.push_back(pid);
    }
  }
  return found;
}

std::string command_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (char& c : command) {
    if (c == '\0') c = ' ';
  }
  while (!command.empty() && command.back() == ' ') command.pop_back();
  return command;
}

// The tree, once the children that have ended are reaped. A child that shows as a zombie but
// cannot be reaped yet is still ending (its main thread has, its other threads not yet): it counts
// as running.
Tree reaped_tree(const std::set<pid_t>& keep) {
  Tree now = tree(keep);
  for (const pid_t pid : now.children) {
    if (waitpid(pid, nullptr, WNOHANG) == 0 && std::find(now.living.begin(), now.living.end(), pid) == now.living.end()) {
      now.living.push_back(pid);
    }
  }
  return now;
}

}  // namespace

void adopt_orphans() {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) throw std::runtime_error("cannot become a subreaper");
}

std::vector<Leftover> end_leftovers(const std::set<pid_t>& keep, std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  Tree now = reaped_tree(keep);
  while (!now.living.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    now = reaped_tree(keep);
  }
  std::vector<Leftover> left;
  for (const pid_t pid : now.living) left.push_back({pid, command_of(pid)});
  // Ended hard, with what they started; their own children then come to this process.
  for (int pass = 0; pass < 100 && !now.living.empty(); ++pass) {
    for (const pid_t pid : now.living) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    now = reaped_tree(keep);
  }
  return left;
}

}  // namespace virel::e2e
