// The start-up sequence: builder first, then the application context on its own thread, then the
// window shell, which runs the event loop until the last window is gone.
//
//   int main() {
//     ShellPlatform& platform = native_platform();
//     return virel::start(Builder::with_defaults().setup(&setup), platform, &builtin_plugins,
//                         [&] { return build_application_context(compiled_app(), platform); });
//   }
//
// Every fatal start-up error writes one line to standard error and gives kFatalExitStatus.
#pragma once

#include <cstddef>
#include <functional>

#include "core/startup/app_context.h"
#include "core/startup/builder.h"
#include "core/startup/fatal.h"
#include "core/base/result.h"
#include "core/window/shell.h"
#include "core/window/shell_platform.h"

namespace virel {

inline constexpr std::size_t kContextBuilderStackSize = 8 * 1024 * 1024;
inline constexpr const char* kContextBuilderThreadName = "build-context";

// Builds the application context; throws when it cannot.
using ContextBuilder = std::function<ApplicationContext()>;

// Runs `build` on the context-builder thread (8 MiB of stack, whatever the environment says) and
// joins it. The error is the fatal message to report.
Result<ApplicationContext> build_context_on_thread(ShellPlatform& platform, const ContextBuilder& build);

// The whole sequence; returns the process's exit status.
int start(Builder builder, ShellPlatform& platform, PluginFactory plugins, const ContextBuilder& build);

}  // namespace virel
