/*
 * Reads, replaces, renames and deletes files named by UTF-8 paths, converting each path to UTF-16
 * before the disk is touched. The two ways of reading differ in what they accept at the path, then
 * share one helper that applies the size limit and loads the contents. For both, a missing file is
 * an empty optional, distinct from an error and from a file of no bytes. Replacing writes a
 * temporary file beside the target and moves it over, so a failed write leaves the previous
 * contents in place.
 */
#include "win32/small_files_win32.h"

#include <windows.h>

#include "win32/handle_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// The error code is a parameter because cleanup calls may overwrite GetLastError(); a caller that
// cleans up first saves the code.
Error failure(const char* what, const std::string& path, DWORD error) {
  return Error{std::string("cannot ") + what + " " + path + ": " + describe_error(error)};
}

// The handle, or nothing with GetLastError() telling why.
KernelHandle open_file(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; mapping it to nullptr
  // lets callers test the handle as a boolean.
  HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return KernelHandle{handle == INVALID_HANDLE_VALUE ? nullptr : handle};
}

// The whole of the open file, up to `limit` bytes; nothing but a file on a disk is read.
Result<std::optional<std::string>> read_whole(HANDLE file, const std::string& path, std::size_t limit) {
  if (GetFileType(file) != FILE_TYPE_DISK) return Error{path + " is not a regular file"};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return failure("read", path, GetLastError());
  // A file of exactly `limit` bytes is still accepted. The check comes before the allocation, so
  // an oversized file costs no memory.
  if (static_cast<unsigned long long>(size.QuadPart) > limit) {
    return Error{path + " is larger than " + std::to_string(limit) + " bytes"};
  }
  std::string contents(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  // An empty file skips ReadFile and yields an empty string. Otherwise one call must deliver every
  // byte measured above; a shorter read is an error, not a truncated result.
  if (!contents.empty() &&
      (!ReadFile(file, contents.data(), static_cast<DWORD>(contents.size()), &got, nullptr) || got != contents.size())) {
    return failure("read", path, GetLastError());
  }
  return std::optional<std::string>(std::move(contents));
}

}  // namespace

Result<std::optional<std::string>> Win32Files::read(const std::string& path, std::size_t limit) const {
  auto wide = to_utf16(path);
  if (!wide) return Error{"cannot read " + path + ": " + wide.error().message};
  // Sharing only reads means the open fails while another process has the file open for writing,
  // and no writer can open it until this handle closes. Links are followed here, unlike in
  // read_strict().
  const KernelHandle file = open_file(*wide, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
    return failure("read", path, error);
  }
  return read_whole(file.get(), path, limit);
}

Result<std::optional<std::string>> Win32Files::read_strict(const std::string& path, std::size_t limit) const {
  auto wide = to_utf16(path);
  if (!wide) return Error{"cannot read " + path + ": " + wide.error().message};
  // Looked at before it is opened, as far as the system tells without opening it: a link, a folder
  // or a device is refused here.
  const DWORD named = GetFileAttributesW(wide->c_str());
  if (named == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
    return failure("read", path, error);
  }
  // A reparse point is tested before the folder bit, since a link to a folder carries both
  // attributes and should be reported as a link.
  if ((named & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Error{path + " is a symbolic link, not the file itself"};
  if ((named & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return Error{path + " is not a regular file"};
  // The link itself is opened, not what it names, should one have been put there since; then the
  // handle has the last word: a file on a disk, no link.
  HANDLE raw = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  const KernelHandle file{raw == INVALID_HANDLE_VALUE ? nullptr : raw};
  if (!file) {
    const DWORD error = GetLastError();
    // The file can vanish between the attribute query and the open, so absence is handled here a
    // second time.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
    return failure("read", path, error);
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return Error{path + " is not a regular file"};
  BY_HANDLE_FILE_INFORMATION information{};
  // These attributes belong to the object actually opened, so a path swapped after the first look
  // cannot change the answer. The same handle is then read, without going back to the name.
  if (!GetFileInformationByHandle(file.get(), &information)) return failure("read", path, GetLastError());
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return Error{path + " is a symbolic link, not the file itself"};
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Error{path + " is not a regular file"};
  return read_whole(file.get(), path, limit);
}

Result<void> Win32Files::replace(const std::string& path, std::string_view contents) {
  auto wide = to_utf16(path);
  if (!wide) return Error{"cannot write " + path + ": " + wide.error().message};
  // The temporary file shares the target's folder, which keeps the move within one directory. The
  // process id separates concurrent processes, but two calls for the same path within one process
  // would use the same name.
  const std::wstring temporary = *wide + L".new-" + std::to_wstring(GetCurrentProcessId());
  {
    // CREATE_ALWAYS truncates a leftover of the same name, and a share mode of 0 keeps others from
    // opening the file while it is half written.
    KernelHandle file = open_file(temporary, GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (!file) return failure("create", to_utf8(temporary), GetLastError());
    DWORD written = 0;
    // The flush comes before the move, so the contents are handed to the disk before the target's
    // name refers to them.
    const bool complete = WriteFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &written,
                                    nullptr) &&
                          written == contents.size() && FlushFileBuffers(file.get());
    if (!complete) {
      const DWORD error = GetLastError();
      // The handle must close before the deletion, as it was opened without delete sharing and
      // would block it; the error code is saved first.
      file.reset();
      DeleteFileW(temporary.c_str());
      return failure("write", to_utf8(temporary), error);
    }
  }
  // The inner scope has closed the handle by now; still open, it would make this move fail.
  if (!MoveFileExW(temporary.c_str(), wide->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    return failure("replace", path, error);
  }
  return {};
}

Result<void> Win32Files::rename(const std::string& from, const std::string& to) {
  auto wide_from = to_utf16(from);
  auto wide_to = to_utf16(to);
  if (!wide_from || !wide_to) return Error{"cannot rename " + from + ": the name is not valid UTF-8"};
  // An existing file at `to` is replaced without notice, and the call returns only after the move
  // has been flushed to disk.
  if (!MoveFileExW(wide_from->c_str(), wide_to->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return failure("rename", from, GetLastError());
  }
  return {};
}

Result<void> Win32Files::remove(const std::string& path) {
  auto wide = to_utf16(path);
  if (!wide) return Error{"cannot remove " + path + ": " + wide.error().message};
  if (!DeleteFileW(wide->c_str())) {
    const DWORD error = GetLastError();
    // A file that is already gone counts as removed, so the call can be repeated without an error.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return failure("remove", path, error);
  }
  return {};
}

}  // namespace virel::win32
