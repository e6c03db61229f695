// The download folder's files on Windows. The engine writes a download itself and wants no file
// where it is told to write (WebView2.idl, ResultFilePath: "the host should ensure ... that the path
// does not point to an existing file"), so a claim holds the names in memory, for every window of
// the process, and the final name is given with MoveFileExW without MOVEFILE_REPLACE_EXISTING,
// which never replaces and moves a link as itself. Names compare without case, as Windows does.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "core/policy/download_files.h"

namespace virel::win32 {

class Win32DownloadFiles final : public DownloadFiles {
 public:
  explicit Win32DownloadFiles(std::function<DownloadFolders()> folders) : folders_(std::move(folders)) {}
  DownloadFolders folders() const override { return folders_(); }
  FileStep make_folder(const std::string& path) override;
  bool taken(const std::string& path) const override;
  FileStep claim(const std::vector<std::string>& paths) override;
  FileStep give_name(const std::string& from, const std::string& to) override;
  void release(const std::string& path) override;

 private:
  std::function<DownloadFolders()> folders_;
  std::set<std::wstring> held_;  // lower case
};

}  // namespace virel::win32
