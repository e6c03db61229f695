// The few small files the shell keeps of its own (the remembered answers to permission requests),
// and the one file a page may have read (an image), read and written through the platform. Paths
// are UTF-8; the platform converts at its edge.
//
//   auto text = files.read("/home/ada/.local/share/cn.tarvelin.virel/permissions.json", 1 << 20);
//   if (!text) ...                   // could not be read: text.error().message says why
//   else if (!*text) ...             // there is no such file
//   files.replace(path, serialized);  // all or nothing, readable by the user alone
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace virel {

class SmallFiles {
 public:
  virtual ~SmallFiles() = default;
  // The whole file; nothing when there is no file at `path`. An error when it cannot be read, is
  // not a regular file, or holds more than `limit` bytes (which are then not read).
  virtual Result<std::optional<std::string>> read(const std::string& path, std::size_t limit) const = 0;
  // As read(), for a path that someone the shell does not trust chose (a page): a link at `path` is
  // refused rather than followed, and nothing but a regular file is opened at all, so that a FIFO,
  // a device or another program's pipe named there is neither waited on nor read from. Never waits
  // for another program.
  virtual Result<std::optional<std::string>> read_strict(const std::string& path, std::size_t limit) const = 0;
  // Replaces the file (or makes it) with `contents` at once: a reader sees the old file or the new
  // one, never a part; after a crash, one or the other. Only its user may read it.
  virtual Result<void> replace(const std::string& path, std::string_view contents) = 0;
  // Gives the file at `from` the name `to`, replacing what was there.
  virtual Result<void> rename(const std::string& from, const std::string& to) = 0;
  // Removes the file. Success when there was none.
  virtual Result<void> remove(const std::string& path) = 0;
};

}  // namespace virel
