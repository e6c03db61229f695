// How the client ends on a fatal start-up error, on every platform: one line on standard error and
// kFatalExitStatus. A failed setup (a configured window, its web view or the setup hook) says so
// with kSetupFailurePrefix, whether it fails before the event loop runs or, where the engine builds
// its web view asynchronously, while it runs (Shell::setup_failed()).
#pragma once

#include <string>
#include <string_view>

namespace virel {

inline constexpr int kFatalExitStatus = 101;
inline constexpr std::string_view kSetupFailurePrefix = "Failed to setup app: ";

// Writes `message` as one line (line breaks in it become spaces) to standard error and flushes it.
void report_fatal(std::string message);

}  // namespace virel
