// What the path rules of every platform share: how "." and ".." apply to a path's components, and
// what a file name's extension is.
//
//   std::vector<std::string_view> kept;
//   for (auto c : {"a", ".", "b", ".."}) add_component(kept, c, false);   // kept == {"a"}
//   extension_of_name("x.tar.gz") == ".gz"    extension_of_name(".bashrc") == ""
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace virel {

// Adds `component` to the components kept so far: nothing for "" and ".", a step back for "..".
// Below a root ".." stops there; a relative path keeps the ".." that climb above its start.
inline void add_component(std::vector<std::string_view>& kept, std::string_view component, bool rooted) {
  if (component.empty() || component == ".") return;
  if (component != "..") {
    kept.push_back(component);
  } else if (!kept.empty() && kept.back() != "..") {
    kept.pop_back();
  } else if (!rooted) {
    kept.push_back(component);
  }
}

// The extension with its dot; "" for a name without one, for a leading dot (".bashrc" names a
// hidden file, not an extension) and for "..".
inline std::string extension_of_name(std::string_view name) {
  if (name == "..") return "";  // the parent folder
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return std::string(name.substr(dot));
}

}  // namespace virel
