/*
 * Loads, saves and deletes the file of remembered permission answers, reporting failures on
 * standard error instead of returning them. Loading gives an empty set of decisions when there is
 * nothing usable, after moving an unreadable or unparsable file out of the way. Callers therefore
 * always get a usable value and go on as if nothing had been remembered.
 */
#include "win32/permission_store_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "win32/small_files_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// Larger than any honest file: one that is larger is damaged, and is not read into memory.
constexpr std::size_t kMaxFileSize = 1 << 20;

// Gives the path in UTF-8, for messages and also for the file calls below, which take it in that
// form.
std::string shown(const std::filesystem::path& path) { return to_utf8(path.wstring()); }

void set_aside(const std::filesystem::path& file, const std::string& reason) {
  std::filesystem::path aside = file;
  // Appends to the whole name, so a file named x.json becomes x.json.damaged in the same folder.
  // An earlier damaged copy is replaced, so only the latest is kept.
  aside += L".damaged";
  if (MoveFileExW(file.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    std::fprintf(stderr, "virel: %s: %s; set aside as %s, permissions will be asked again\n", shown(file).c_str(),
                 reason.c_str(), shown(aside).c_str());
  } else {
    // The error code is saved first, because building and printing the message can change it.
    const DWORD error = GetLastError();
    std::fprintf(stderr, "virel: %s: %s, and it cannot be set aside (%s); permissions will be asked again\n",
                 shown(file).c_str(), reason.c_str(), describe_error(error).c_str());
  }
  std::fflush(stderr);
}

}  // namespace

PermissionDecisions load_permission_decisions(const std::filesystem::path& file) {
  auto contents = Win32Files().read(shown(file), kMaxFileSize);
  if (!contents) {
    set_aside(file, contents.error().message);
    return {};
  }
  // A read that succeeds without contents is not damage: it gives no decisions, and nothing is
  // moved or reported.
  if (!*contents) return {};
  auto parsed = PermissionDecisions::parse(**contents);
  if (!parsed) {
    set_aside(file, "is damaged (" + parsed.error().message + ")");
    return {};
  }
  return std::move(parsed).value();
}

void save_permission_decisions(const std::filesystem::path& file, const PermissionDecisions& decisions) {
  if (auto saved = Win32Files().replace(shown(file), decisions.serialize()); !saved) {
    // The answer still applies to this request; it is only not remembered.
    std::fprintf(stderr, "virel: cannot remember the answer to a permission request: %s\n",
                 saved.error().message.c_str());
    std::fflush(stderr);
  }
}

void forget_permission_decisions(const std::filesystem::path& data_folder) {
  const std::filesystem::path file = permission_decisions_file(data_folder);
  // A missing file or folder means there was nothing to forget, so it passes silently; other
  // failures are reported.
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
