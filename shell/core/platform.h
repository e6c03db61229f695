// The few operations a backend provides. Core declares them; exactly one backend (gtk/ or win32/),
// chosen by the build, defines them. Nothing else in core knows which platform it runs on.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

#include "app_context.h"
#include "builder.h"
#include "result.h"

namespace virel::platform {

// Starts a thread with exactly `stack_size` bytes of stack and waits for it to end. `body` runs on
// the new thread. The error is the system's description of why the thread could not be created.
Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*), void* argument);

// Building the application failed before its event loop ran.
struct BuildFailure {
  std::string message;
};
// A configured window, its web view or the setup hook failed at the ready event.
struct SetupFailure {
  std::string message;
};
using RunOutcome = std::variant<int, BuildFailure, SetupFailure>;  // int: the event loop's exit code

// Builds the application from the context and runs its event loop on the calling thread, which
// must be the process's main thread. At the loop's ready event the configured windows are created
// and then the setup hook runs once.
RunOutcome build_and_run(Builder builder, ApplicationContext context);

}  // namespace virel::platform
