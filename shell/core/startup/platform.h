// The few operations a backend provides. Core declares them; exactly one backend (gtk/ or win32/),
// chosen by the build, defines them. Nothing else in core knows which platform it runs on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "core/startup/app_context.h"
#include "core/assets/asset_origin.h"
#include "core/startup/builder.h"
#include "core/icon/image.h"
#include "core/base/result.h"

namespace virel::platform {

// Starts a thread with exactly `stack_size` bytes of stack and waits for it to end. `body` runs on
// the new thread. The error is the system's description of why the thread could not be created.
Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*), void* argument);

// Decodes a PNG image (the entries of the application icon) to RGBA. Safe on any thread.
Result<Image> decode_png(std::span<const std::uint8_t> png);

// The platform's standard icon size in pixels, as the system reports it now; values below 1 mean
// it reports none.
struct IconSize {
  int width = 0;
  int height = 0;
};
IconSize standard_icon_size();

// 16 bytes from the operating system's random source, for the per-launch key.
Result<std::array<std::uint8_t, 16>> random_key();

// How this backend's engine lets the shell serve the asset origin (see asset_origin.h).
AssetOriginForm asset_origin_form();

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
