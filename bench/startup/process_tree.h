// What a program holds and has spent across its whole process tree: the process started and every
// process below it (for a WebKitGTK program, the UI process and the engine's web and network
// processes).
//
// Memory, read from the kernel for each process of the tree:
//   union     the physical pages that any process of the tree maps, each counted once however many
//             processes map it (the engine's UI, web and network processes share their libraries and
//             shared memory), from the page frame numbers in /proc/PID/pagemap. It depends on
//             nothing but the tree itself: other programs on the machine cannot change it.
//   sum       each process's own distinct resident pages, added up: a page that two processes map
//             counts in each.
//   pss       the proportional set sizes from /proc/PID/smaps_rollup: shared pages divided among
//             the processes that map them, which other programs sharing the libraries do change.
// The kernel shows page frame numbers to CAP_SYS_ADMIN (root) only. Without them the union cannot
// be known (`union_kib` is empty) and the sum counts each present page of each process.
//
// CPU time: the time on a processor of every thread alive in the tree, from /proc/PID/task/TID/
// schedstat (nanoseconds; threads that have ended are not counted).
//
//   const TreeMemory memory = measure_tree(child.pid());
//   memory.union_kib, memory.resident_kib, memory.pss_kib, memory.processes
//   const TreeCpu cpu = tree_cpu(child.pid());   // cpu.ui_ms, cpu.tree_ms
#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace virel::bench {

struct TreeMemory {
  std::optional<long> union_kib;  // empty without frame numbers (not run as root)
  long resident_kib = 0;          // the sum over the processes
  long pss_kib = 0;
  int processes = 0;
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
