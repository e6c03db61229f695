// Ending on the system's request. SIGTERM (a logout, a shutdown, `kill`), SIGINT (an interrupt
// typed in the terminal) and SIGHUP (the terminal went away) close the windows as their close
// buttons do, so that the engine writes what the pages stored and the client exits with 0. A
// second of these signals while the windows close ends the process at once, by that signal.
#pragma once

#include <functional>

namespace virel::gtk {

// Watches the three signals from the main loop of the calling (main) thread. Signal dispositions
// belong to the process: call it once.
void end_on_signals(std::function<void()> close_all_windows);

}  // namespace virel::gtk
