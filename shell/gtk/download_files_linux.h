// The download folder's files on Linux, with the POSIX calls: every name is created exclusively
// (O_EXCL, O_NOFOLLOW), so that no link standing at a name is ever written through; the final name
// is given without replacing (renameat2 RENAME_NOREPLACE, else a hard link) and, on a file system
// with neither (FAT, exFAT on older kernels, some network file systems), by copying into a file
// made exclusively under that name. No toolkit: the unit tests use it as it is.
#pragma once

#include <functional>
#include <optional>

#include "core/policy/download_files.h"

namespace virel::gtk {

class PosixDownloadFiles final : public DownloadFiles {
 public:
  // `folders` reads the desktop's folders, each time a download is saved: they may change.
  explicit PosixDownloadFiles(std::function<DownloadFolders()> folders) : folders_(std::move(folders)) {}
  DownloadFolders folders() const override { return folders_(); }
  FileStep make_folder(const std::string& path) override;
  bool taken(const std::string& path) const override;
  FileStep claim(const std::vector<std::string>& paths) override;
  FileStep give_name(const std::string& from, const std::string& to) override;
  void release(const std::string& path) override;

  // The steps give_name() may take, for the tests: each is tried only where the file system does
  // not offer the one before (nothing then).
  enum class Naming { rename, link, copy };
  std::optional<FileStep> give_name_by(Naming naming, const std::string& from, const std::string& to);

 private:
  std::function<DownloadFolders()> folders_;
};

}  // namespace virel::gtk
