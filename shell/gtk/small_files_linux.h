// The shell's own small files on Linux, with the POSIX calls: no toolkit, so the unit tests use
// them as they are.
#pragma once

#include "core/base/small_files.h"

namespace virel::gtk {

class PosixFiles final : public SmallFiles {
 public:
  Result<std::optional<std::string>> read(const std::string& path, std::size_t limit) const override;
  // lstat() first, then O_NOFOLLOW | O_NONBLOCK and fstat().
  Result<std::optional<std::string>> read_strict(const std::string& path, std::size_t limit) const override;
  // A temporary file beside `path` (mode 0600), written and synced, renamed over it, and the
  // folder synced, so that the rename itself survives a power cut.
  Result<void> replace(const std::string& path, std::string_view contents) override;
  Result<void> rename(const std::string& from, const std::string& to) override;
  Result<void> remove(const std::string& path) override;
};

}  // namespace virel::gtk
