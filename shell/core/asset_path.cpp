/*
 * Decodes a percent-encoded request path and reduces a path to an asset key, splitting on both
 * separators and joining with "/".
 */
#include "asset_path.h"

#include "text.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace virel {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of a leading "C:" or "\\server\share" (either separator), or 0.
std::size_t prefix_length(std::string_view path) {
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return 2;
  if (path.size() < 3 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
  std::size_t server_end = 2;
  while (server_end < path.size() && !is_separator(path[server_end])) ++server_end;
  // So "\\server\" has no prefix and is split like any path, giving "/server".
  if (server_end == 2 || server_end + 1 >= path.size()) return 0;  // no server, or no share after it
  std::size_t share_end = server_end + 1;
  while (share_end < path.size() && !is_separator(path[share_end])) ++share_end;
  return share_end == server_end + 1 ? 0 : share_end;
}

}  // namespace

// Escapes go first, because the bytes of one UTF-8 character may be spread over several, as in
// "%C3%A9".
std::string decode_request_path(std::string_view escaped) { return utf8_lossy(percent_decode(escaped)); }


std::string asset_key(std::string_view path) {
  std::vector<std::string_view> components;
  const std::size_t prefix = prefix_length(path);
  // Kept whole, so the separators inside a share stay as written: "\\server\share\a" gives
  // "/\\server\share/a".
  if (prefix != 0) components.push_back(path.substr(0, prefix));
  std::size_t start = prefix;
  // With start equal to the size the last component is empty and dropped; end + 1 then passes the
  // size and ends the loop.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") components.push_back(component);
    start = end + 1;
  }
  if (components.empty()) return "/";
  std::string key;
  for (const std::string_view component : components) {
    key += '/';
    key += component;
  }
  return key;
}

}  // namespace virel
