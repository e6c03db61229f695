/*
 * Takes a download's names from claim to final file, around the set held_. A claim only notes
 * names in the set and creates nothing on disk. give_name moves the file and then frees its old
 * name; release frees a name without touching the disk. As give_name refuses a target that is
 * still held, a claim on the target must be released first.
 */
#include "win32/download_files_win32.h"

#include <windows.h>

#include <filesystem>

#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

std::wstring wide(const std::string& utf8) {
  auto text = to_utf16(utf8);
  return text ? *text : std::wstring();
}
std::wstring key_of(const std::string& path) {
  std::wstring key = wide(path);
  CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
  return key;
}

DownloadFailure failure_of(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return DownloadFailure::disk_full;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION: return DownloadFailure::access_denied;
    case ERROR_FILENAME_EXCED_RANGE: return DownloadFailure::name_too_long;
    case ERROR_FILE_TOO_LARGE: return DownloadFailure::too_large;
    default: return DownloadFailure::other;
  }
}

}  // namespace

FileStep Win32DownloadFiles::make_folder(const std::string& path) {
  std::error_code error;
  const std::filesystem::path folder(wide(path));
  // create_directories returns false for a folder that exists already, so is_directory settles
  // that case.
  if (std::filesystem::create_directories(folder, error) || std::filesystem::is_directory(folder, error)) {
    return FileStep::done();
  }
  return FileStep::failed(DownloadFailure::access_denied);
}

bool Win32DownloadFiles::taken(const std::string& path) const {
  // A link, even to nothing, has attributes of its own.
  return held_.contains(key_of(path)) || GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileStep Win32DownloadFiles::claim(const std::vector<std::string>& paths) {
  // All names are checked before the first is held, so a refused claim leaves nothing behind in
  // the set.
  for (const std::string& path : paths) {
    if (taken(path)) return FileStep::taken();
  }
  for (const std::string& path : paths) held_.insert(key_of(path));
  return FileStep::done();
}

FileStep Win32DownloadFiles::give_name(const std::string& from, const std::string& to) {
  const DWORD attributes = GetFileAttributesW(wide(from).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileStep::failed(failure_of(GetLastError()));
  // Links and folders are refused: only an ordinary file gets the final name.
  if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return FileStep::failed(DownloadFailure::access_denied);
  }
  if (held_.contains(key_of(to))) return FileStep::taken();
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of becoming a copy.
  if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0)) {
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? FileStep::taken()
                                                                       : FileStep::failed(failure_of(error));
  }
  // Freed only after the move; after a failure the old name stays held until release.
  held_.erase(key_of(from));
  return FileStep::done();
}

void Win32DownloadFiles::release(const std::string& path) { held_.erase(key_of(path)); }

}  // namespace virel::win32
