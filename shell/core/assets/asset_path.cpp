#include "core/assets/asset_path.h"

#include <cstdint>
#include <optional>

#include "core/base/text.h"
#include "core/path/windows_path.h"

namespace virel {

// A key's prefixes are those of Windows paths.
using windows_path::drive_length;
using windows_path::is_separator;
using windows_path::share_length;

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
