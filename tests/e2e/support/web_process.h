// A client's process tree as /proc shows it. The engine's web content processes run below the
// client under the sandbox's bubblewrap, not as its children.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace virel::e2e {

// Every process below `root`, parents before their children.
std::vector<pid_t> descendants_of(pid_t root);

// The process's name (comm, cut to 15 bytes by the kernel), or "" when it has gone.
std::string process_name(pid_t pid);
// Its parent, or 0 when it has gone.
pid_t parent_of(pid_t pid);

// The client's first web content process (named by the engine), waited for; -1 at the deadline.
pid_t web_process_of(pid_t client, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace virel::e2e
