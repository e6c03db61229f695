// A file name's extension, by the one rule every platform's path arithmetic shares.
//
//   extension_of_name("x.tar.gz") == ".gz"    extension_of_name(".bashrc") == ""
#pragma once

#include <string>
#include <string_view>

namespace virel {

// The extension with its dot; "" for a name without one, for a leading dot (".bashrc" names a
// hidden file, not an extension) and for "..".
inline std::string extension_of_name(std::string_view name) {
  if (name == "..") return "";  // the parent folder
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(name.substr(dot));
}

}  // namespace virel
