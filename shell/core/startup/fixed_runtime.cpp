/*
 * Works out the runtime's folder by joining paths; it neither checks the disk nor sets the
 * environment variable.
 */
#include "core/startup/fixed_runtime.h"

namespace virel {

std::optional<std::filesystem::path> fixed_runtime_folder(const WebEngineInstallMode& mode,
                                                          const std::optional<std::filesystem::path>& executable_folder) {
  if (mode.kind != WebEngineInstallMode::Kind::fixed_runtime || !executable_folder) return std::nullopt;
  // An empty fixed_runtime_path gives the executable's own folder.
  return *executable_folder / std::filesystem::path(mode.fixed_runtime_path);
}

}  // namespace virel
