/*
 * Computes POSIX paths purely on text, without asking the file system, so a ".." cancels the name
 * before it even where that name is a symbolic link. Joining and resolving first build one string
 * and leave "." and ".." to normalization.
 */
#include "core/path/posix_path.h"

#include <vector>

#include "core/path/path_parts.h"

namespace virel::posix_path {
namespace {

// The path without trailing separators ("/" stays "/").
std::string_view trim_trailing(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> segments;
  std::size_t at = 0;
  // The bound includes path.size(), so a trailing separator yields one last empty component, which
  // is dropped; end + 1 then passes the size and ends the loop.
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    add_component(segments, path.substr(at, end - at), absolute);  // "/.." is "/"
    at = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  // A relative path that cancels out, such as "a/..", becomes ".".
  if (out.empty()) return absolute ? "/" : ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  // A later absolute part does not restart the path: "a" and "/b" give "a//b", normalized to
  // "a/b".
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view base) {
  std::string resolved;
  // Runs from the last part back and stops once the result is absolute: "/a", "/c", "d" give
  // "/c/d". The base is used only when no part is absolute.
  for (auto part = parts.rbegin(); part != parts.rend() && !is_absolute(resolved); ++part) {
    if (part->empty()) continue;
    resolved = resolved.empty() ? *part : *part + "/" + resolved;
  }
  if (!is_absolute(resolved)) resolved = std::string(base) + (resolved.empty() ? "" : "/" + resolved);
  return std::string(trim_trailing(normalize(resolved)));
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = trim_trailing(path);
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A slash at index 0 is the root and is kept, so "/a" gives "/"; trimming again turns "a//b"
  // into "a".
  return std::string(trim_trailing(slash == 0 ? path.substr(0, 1) : path.substr(0, slash)));
}

std::string basename(std::string_view path, std::string_view suffix) {
  path = trim_trailing(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name equal to the suffix stays whole, so the result is not emptied.
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return std::string(name);
}

std::string extname(std::string_view path) { return extension_of_name(basename(path)); }

}  // namespace virel::posix_path
