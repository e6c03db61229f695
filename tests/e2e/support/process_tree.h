// What a test leaves running. The test program adopts every process that it starts and that loses
// its parent (a daemon that detaches itself, a helper whose client has ended), as a subreaper, so
// that whatever outlives a test is still in the program's own process tree: nothing is guessed
// from names, and the processes of other test programs on the machine are never looked at.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace virel::e2e {

// Makes this process the reaper of its orphaned descendants; once, before it starts any.
void adopt_orphans();

struct Leftover {
  pid_t pid;
  std::string command;  // its command line, as /proc shows it
};

// Waits up to `grace` for every descendant of this process, other than `keep` and theirs, to end,
// reaping those that were adopted. Returns those still running at the deadline, which it ends.
std::vector<Leftover> end_leftovers(const std::set<pid_t>& keep, std::chrono::milliseconds grace);

}  // namespace virel::e2e
