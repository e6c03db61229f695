// Ending on the system's request, as SIGTERM, SIGINT and SIGHUP do on Linux: the session ends
// (WM_ENDSESSION, which every top-level window hears), or the console asks the client to end
// (Ctrl+C, Ctrl+Break, the console closed, a logoff, a shutdown). Every window closes as its close
// button does, but nothing over it holds it (WindowClosing), and the client exits with 0. A second
// console event while the windows close ends the process at once, by the console's default.
#pragma once

#include <functional>

namespace virel::win32 {

// Hears the console's events from now on. Once, on the main thread, before its loop runs.
void end_on_signals(std::function<void()> close_all_windows);

// The windows' loop has ended: a console event that waits for it returns.
void loop_ended();

// The session ends: the windows close now, and this returns once they have (or after a few seconds),
// as the system ends the process when the message returns. On the main thread, from WM_ENDSESSION.
void end_session();

}  // namespace virel::win32
