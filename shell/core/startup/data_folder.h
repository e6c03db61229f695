// The folder in which the web engine keeps a window's persistent profile.
//
// A window's own `dataDirectory` wins; otherwise the per-user application-data folder joined with the
// application's identifier, the same for every run and every instance of one user. Without a user
// folder there is none, and the engine falls back to its own default location.
//
//   web_engine_data_folder(record, "/home/ada/.local/share", "cn.tarvelin.virel")
//     == "/home/ada/.local/share/cn.tarvelin.virel"
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/startup/config_record.h"

namespace virel {

std::optional<std::filesystem::path> web_engine_data_folder(const WindowRecord& record,
                                                            const std::optional<std::filesystem::path>& user_data_folder,
                                                            std::string_view identifier);

}  // namespace virel
