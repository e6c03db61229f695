/*
 * Works out the profile folder by path arithmetic alone; nothing is created or checked on disk.
 */
#include "core/startup/data_folder.h"

namespace virel {

std::optional<std::filesystem::path> web_engine_data_folder(const WindowRecord& record,
                                                            const std::optional<std::filesystem::path>& user_data_folder,
                                                            std::string_view identifier) {
  // Taken as written, without the identifier.
  if (record.data_directory) return std::filesystem::path(*record.data_directory);
  if (!user_data_folder || user_data_folder->empty()) return std::nullopt;
  // An absolute right side would replace the user folder, so the identifier must be relative.
  return *user_data_folder / std::filesystem::path(identifier);
}

}  // namespace virel
