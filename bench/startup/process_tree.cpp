#include "process_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace virel::bench {
namespace {

constexpr std::uint64_t kPresent = 1ULL << 63;
constexpr std::uint64_t kFrameMask = (1ULL << 55) - 1;

// The parent in /proc/PID/stat: the fourth field, after the command name in parentheses (which
// may itself hold spaces and parentheses, hence the last ')').
pid_t parent_of(const std::filesystem::path& stat_file) {
  std::ifstream in(stat_file);
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream rest(stat.substr(end + 1));
  char state = 0;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

// Address ranges of the mappings that have resident pages, from /proc/PID/smaps: the engine
// reserves many gigabytes of address space that are never touched, and reading their pagemap
// entries would take seconds.
std::vector<std::pair<std::uint64_t, std::uint64_t>> resident_ranges(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::string line;
  std::pair<std::uint64_t, std::uint64_t> current{0, 0};
  while (std::getline(smaps, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      if (std::stol(line.substr(4)) > 0) ranges.push_back(current);
      continue;
    }
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    if (dash == std::string::npos || space == std::string::npos || dash > space) continue;
    // A mapping's header line: "start-end perms ...", addresses in hex; field lines have a colon.
    if (line.find(':') < dash) continue;
    current = {std::stoull(line.substr(0, dash), nullptr, 16), std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16)};
  }
  return ranges;
}

// The frame numbers of the pages a process has present (each once), and how many present pages
// came without one (all of them, unless run as root).
struct ProcessPages {
  std::vector<std::uint64_t> frames;
  long without_frame = 0;
};

ProcessPages resident_pages(pid_t pid) {
  const long page = sysconf(_SC_PAGESIZE);
  const int fd = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  ProcessPages result;
  if (fd < 0) return result;
  std::vector<std::uint64_t> entries;
  for (const auto& [start, end] : resident_ranges(pid)) {
    entries.resize((end - start) / page);
    const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    if (pread(fd, entries.data(), bytes, static_cast<off_t>(start / page * sizeof(std::uint64_t))) != bytes) continue;
    for (const std::uint64_t entry : entries) {
      if ((entry & kPresent) == 0) continue;
      if ((entry & kFrameMask) == 0) {
        ++result.without_frame;
      } else {
        result.frames.push_back(entry & kFrameMask);
      }
    }
  }
  close(fd);
  std::sort(result.frames.begin(), result.frames.end());
  result.frames.erase(std::unique(result.frames.begin(), result.frames.end()), result.frames.end());
  return result;
}

long pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  }
  return 0;
}

// The first field of each thread's schedstat: its time on a processor, in nanoseconds.
double cpu_ms(pid_t pid) {
  double total = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double ns = 0;
    if (schedstat >> ns) total += ns;
  }
  return total / 1e6;
}

}  // namespace

std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;  // parent -> child
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    children.emplace(parent_of(entry.path() / "stat"), static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto [first, last] = children.equal_range(tree[i]);
    for (auto child = first; child != last; ++child) tree.push_back(child->second);
  }
  return tree;
}

TreeMemory measure_tree(pid_t root) {
  const long page_kib = sysconf(_SC_PAGESIZE) / 1024;
  TreeMemory memory;
  std::vector<std::uint64_t> every_frame;
  bool frames_known = true;
  for (const pid_t pid : process_tree(root)) {
    const ProcessPages pages = resident_pages(pid);
    memory.resident_kib += (static_cast<long>(pages.frames.size()) + pages.without_frame) * page_kib;
    memory.pss_kib += pss_kib(pid);
    frames_known = frames_known && pages.without_frame == 0;
    every_frame.insert(every_frame.end(), pages.frames.begin(), pages.frames.end());
    ++memory.processes;
  }
  if (frames_known) {
    std::sort(every_frame.begin(), every_frame.end());
    memory.union_kib = static_cast<long>(std::unique(every_frame.begin(), every_frame.end()) - every_frame.begin()) * page_kib;
  }
  return memory;
}

}  // namespace virel::bench

namespace virel::bench {

TreeCpu tree_cpu(pid_t root) {
  TreeCpu cpu;
  for (const pid_t pid : process_tree(root)) {
    const double ms = cpu_ms(pid);
    if (pid == root) cpu.ui_ms = ms;
    cpu.tree_ms += ms;
  }
  return cpu;
}

}  // namespace virel::bench
