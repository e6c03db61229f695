#include "win32/permission_store_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "win32/handle_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// Larger than any honest file: one that is larger is damaged, and is not read into memory.
constexpr LONGLONG kMaxFileSize = 1 << 20;

std::string shown(const std::filesystem::path& path) { return to_utf8(path.wstring()); }

void set_aside(const std::filesystem::path& file, const std::string& reason) {
  std::filesystem::path aside = file;
  aside += L".damaged";
  if (MoveFileExW(file.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::fprintf(stderr, "virel: %s: %s; set aside as %s, permissions will be asked again\n", shown(file).c_str(),
                 reason.c_str(), shown(aside).c_str());
  } else {
    const DWORD error = GetLastError();
    std::fprintf(stderr, "virel: %s: %s, and it cannot be set aside (%s); permissions will be asked again\n",
                 shown(file).c_str(), reason.c_str(), describe_error(error).c_str());
  }
  std::fflush(stderr);
}

// The whole file; nothing when it does not exist. Anything else that stops the reading is an error.
Result<std::optional<std::string>> read_whole(const std::filesystem::path& file) {
  KernelHandle handle{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (handle.get() == INVALID_HANDLE_VALUE) {
    handle.release();
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
    return Error{"cannot be read: " + describe_error(error)};
  }
  LARGE_INTEGER size{};
  if (GetFileType(handle.get()) != FILE_TYPE_DISK || !GetFileSizeEx(handle.get(), &size) ||
      size.QuadPart > kMaxFileSize) {
    return Error{"is not a decisions file"};
  }
  std::string contents(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!contents.empty() && (!ReadFile(handle.get(), contents.data(), static_cast<DWORD>(contents.size()), &got,
                                      nullptr) ||
                            got != contents.size())) {
    return Error{"cannot be read: " + describe_error(GetLastError())};
  }
  return std::optional<std::string>(std::move(contents));
}

// The new contents in a temporary file beside `file`, on the disk, then moved over it in one step.
Result<void> replace_whole(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path temporary = file;
  temporary += L".new-" + std::to_wstring(GetCurrentProcessId());
  {
    KernelHandle handle{CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (handle.get() == INVALID_HANDLE_VALUE) {
      handle.release();
      return Error{"cannot create " + shown(temporary) + ": " + describe_error(GetLastError())};
    }
    DWORD written = 0;
    const bool complete = WriteFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                          written == text.size() && FlushFileBuffers(handle.get());
    if (!complete) {
      const DWORD error = GetLastError();
      handle.reset();
      DeleteFileW(temporary.c_str());
      return Error{"cannot write " + shown(temporary) + ": " + describe_error(error)};
    }
  }
  if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    return Error{"cannot replace " + shown(file) + ": " + describe_error(error)};
  }
  return {};
}

}  // namespace

PermissionDecisions load_permission_decisions(const std::filesystem::path& file) {
  auto contents = read_whole(file);
  if (!contents) {
    set_aside(file, contents.error().message);
    return {};
  }
  if (!*contents) return {};
  auto parsed = PermissionDecisions::parse(**contents);
  if (!parsed) {
    set_aside(file, "is damaged (" + parsed.error().message + ")");
    return {};
  }
  return std::move(parsed).value();
}

void save_permission_decisions(const std::filesystem::path& file, const PermissionDecisions& decisions) {
  if (auto saved = replace_whole(file, decisions.serialize()); !saved) {
    // The answer still applies to this request; it is only not remembered.
    std::fprintf(stderr, "virel: cannot remember the answer to a permission request: %s\n",
                 saved.error().message.c_str());
    std::fflush(stderr);
  }
}

void forget_permission_decisions(const std::filesystem::path& data_folder) {
  const std::filesystem::path file = permission_decisions_file(data_folder);
  if (DeleteFileW(file.c_str())) {
    std::printf("virel: forgot the answers to permission requests (%s)\n", shown(file).c_str());
    std::fflush(stdout);
  } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    std::fprintf(stderr, "virel: cannot forget the answers to permission requests in %s: %s\n", shown(file).c_str(),
                 describe_error(error).c_str());
    std::fflush(stderr);
  }
}

}  // namespace virel::win32
