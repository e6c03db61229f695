// Path arithmetic by the Windows rules: "\" and "/" both separate; a path may begin with a root,
// a drive ("C:"), a share ("\\server\share") or a leading separator; "." and ".." are this and the
// parent folder. Pure text, as posix_path.h: nothing here looks at the file system. Results are
// written with "\" and keep the case of what was given (Windows compares names without case, but
// a page should get back the names it wrote).
//
//   normalize("C:/a//b/../c/.") == "C:\\a\\c"      normalize("C:\\..\\..") == "C:\\"
//   normalize("//server/share/x/..") == "\\\\server\\share\\"
//   join({"a", "..\\b"}) == "b"                     join({"/", "/host/share"}) == "\\host\\share"
//   resolve({"x", "D:\\y", "z"}, "C:\\cwd") == "D:\\y\\z"
//   dirname("C:\\a\\b.txt") == "C:\\a"   basename("C:\\a\\b.txt", ".txt") == "b"
//   is_absolute("C:\\a") && is_absolute("\\a") && !is_absolute("C:a")
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace virel::windows_path {

std::string normalize(std::string_view path);  // "" gives "."
// The parts joined with "\" and normalized. Only a first part that itself starts a share makes the
// result a share: separators that meet where parts join never name a server.
std::string join(std::span<const std::string> parts);
// The absolute path that the parts give, read from right to left, relative to `base` (absolute).
// A part on another drive than the one already found is skipped; a drive-relative part ("D:x")
// whose drive the base is not on is taken from that drive's root.
std::string resolve(std::span<const std::string> parts, std::string_view base);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view suffix = {});
std::string extname(std::string_view path);
// A share, a drive followed by a separator, or a leading separator (the current drive's root).
bool is_absolute(std::string_view path);

// The pieces of a root, for other readers of Windows paths (the asset keys).
bool is_separator(char c);
std::size_t drive_length(std::string_view path);  // 2 for a leading "C:", else 0
// The length of a leading "\\server\share" (either separator, both names non-empty), else 0.
// "\\?\C:" and "\\.\device" read as shares too, so that ".." never climbs out of them.
std::size_t share_length(std::string_view path);

}  // namespace virel::windows_path
