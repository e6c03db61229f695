// Where a fixed web-engine runtime, shipped beside the executable, is looked for.
//
// Only the fixed-runtime install mode has an effect at run time: the engine's loader reads the
// folder from the environment variable below. Every other mode leaves the environment alone.
//
//   fixed_runtime_folder(mode, "/opt/virel")  // mode.fixed_runtime_path == "engine" -> "/opt/virel/engine"
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/startup/config_record.h"

namespace virel {

inline constexpr const char* kFixedRuntimeVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// The value for kFixedRuntimeVariable, or nothing when the mode is not a fixed runtime or the
// executable's folder is unknown. An absolute path in the mode replaces the executable's folder.
std::optional<std::filesystem::path> fixed_runtime_folder(const WebEngineInstallMode& mode,
                                                          const std::optional<std::filesystem::path>& executable_folder);

}  // namespace virel
