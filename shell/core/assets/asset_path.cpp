#include "core/assets/asset_path.h"

#include <cstdint>
#include <optional>

#include "core/base/text.h"

namespace virel {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of a leading "C:", or 0.
std::size_t drive_length(std::string_view path) {
  return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':' ? 2 : 0;
}

// The length of a leading "\\server\share" (either separator), or 0.
std::size_t share_length(std::string_view path) {
  if (path.size() < 3 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
  std::size_t server_end = 2;
  while (server_end < path.size() && !is_separator(path[server_end])) ++server_end;
  if (server_end == 2 || server_end + 1 >= path.size()) return 0;  // no server, or no share after it
  std::size_t share_end = server_end + 1;
  while (share_end < path.size() && !is_separator(path[share_end])) ++share_end;
  return share_end == server_end + 1 ? 0 : share_end;
}

}  // namespace

std::string decode_request_path(std::string_view escaped) { return utf8_lossy(percent_decode(escaped)); }


std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = drive_length(path);
  if (start != 0) {
    key.append("/").append(path.substr(0, start));
  } else {
    // A key holds a share prefix after its leading "/", and is its own key: so a share prefix is
    // also taken after one leading separator. Its separators are written "\" (as Windows writes
    // them), since a "/" inside it would read as an empty component of the key.
    const std::size_t at = share_length(path) == 0 && !path.empty() && is_separator(path[0]) ? 1 : 0;
    if (const std::size_t length = share_length(path.substr(at)); length != 0) {
      key += '/';
      for (const char c : path.substr(at, length)) key += is_separator(c) ? '\\' : c;
      start = at + length;
    }
  }
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") key.append("/").append(component);
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace virel
