// What the programs of a bench pass run with, beside their display: a D-Bus session bus of each
// measured program's own, and the mark by which scripts/bench finds, after the pass, anything the
// pass started that is still alive.
//
// A program started without a session bus makes one: GLib launches a session bus (and the toolkit
// an accessibility bus) for it, which outlive the program, run on the cores being measured and put
// their start inside the program's start-up figures. A desktop session has both running before any
// program starts, so the harness starts them for each program, before its clock starts, and ends
// them, with everything the bus started, after the program's processes have gone:
//
//   const SessionBus bus(env, home / "bus");          // dbus-daemon --session, accessibility bus up
//   env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
//   ... run and end the program ...
//   // ~SessionBus: the bus and what it started (the accessibility bus, its launcher) are ended
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>

#include "support/child_process.h"

namespace virel::bench {

class SessionBus {
 public:
  // `env` is the program's environment (its home folders); the bus's output goes to `folder`.
  // Throws std::runtime_error, naming what is missing, when either bus does not come up.
  SessionBus(const std::map<std::string, std::string>& env, const std::string& folder);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<e2e::ChildProcess> daemon_;
  std::string address_;
};

// Adds the pass's mark (VIREL_BENCH_PASS, which scripts/bench sets) to a child's environment, when
// there is one, so that the child and whatever it starts carry it.
void mark_pass(std::map<std::string, std::string>& env);

// Waits (up to 5 s) until no process is left in process group `group`, apart from zombies.
bool wait_for_group_end(pid_t group);

}  // namespace virel::bench
