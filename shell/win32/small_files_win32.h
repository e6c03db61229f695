// The shell's own small files on Windows. A replacement is written to a temporary file in the same
// folder, flushed to the disk, then moved over the old file in one step, so that a crash never
// leaves it half-written.
#pragma once

#include "core/base/small_files.h"

namespace virel::win32 {

class Win32Files final : public SmallFiles {
 public:
  Result<std::optional<std::string>> read(const std::string& path, std::size_t limit) const override;
  // GetFileAttributesW() first, then the handle opened without following a link, and
  // GetFileType() == FILE_TYPE_DISK.
  Result<std::optional<std::string>> read_strict(const std::string& path, std::size_t limit) const override;
  Result<void> replace(const std::string& path, std::string_view contents) override;
  Result<void> rename(const std::string& from, const std::string& to) override;
  Result<void> remove(const std::string& path) override;
};

}  // namespace virel::win32
