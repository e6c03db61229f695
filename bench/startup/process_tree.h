// What a program holds and has spent across its whole process tree: the process started and every
// process below it (for a WebKitGTK program, the UI process and the engine's web and network
// processes).
//
// Memory, two sums over the tree, each read from the kernel per process:
//   resident  the distinct physical pages each process maps, from /proc/PID/pagemap (a page mapped
//             twice in one process counts once; one mapped by two processes counts in each). It
//             depends on nothing but the tree itself: other programs on the machine cannot change it.
//   pss       the proportional set sizes from /proc/PID/smaps_rollup: shared pages divided among
//             the processes that map them, which other programs sharing the libraries do change.
// Distinct pages need the page frame numbers, which the kernel shows to CAP_SYS_ADMIN only;
// without them each present page counts, and `distinct` says so.
//
// CPU time: the time on a processor of every thread alive in the tree, from /proc/PID/task/TID/
// schedstat (nanoseconds; threads that have ended are not counted).
//
//   const TreeMemory memory = measure_tree(child.pid());
//   memory.resident_kib, memory.pss_kib, memory.processes
//   const TreeCpu cpu = tree_cpu(child.pid());   // cpu.ui_ms, cpu.tree_ms
#pragma once

#include <sys/types.h>

#include <vector>

namespace virel::bench {

struct TreeMemory {
  long resident_kib = 0;
  long pss_kib = 0;
  int processes = 0;
  bool distinct = true;  // false when pagemap gave no frame numbers (not run as root)
};

// `root` and its descendants, found through the parent of each process in /proc.
std::vector<pid_t> process_tree(pid_t root);

TreeMemory measure_tree(pid_t root);

struct TreeCpu {
  double ui_ms = 0;    // the root process's threads
  double tree_ms = 0;  // every process's
};

TreeCpu tree_cpu(pid_t root);

}  // namespace virel::bench
