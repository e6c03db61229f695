// The path arithmetic of one platform, as a table: the path plugin computes with the rules the
// platform names (ShellPlatform::path_rules()), so that a page gets the paths of the system it runs
// on, and the unit tests can run either set anywhere.
//
//   const PathRules& rules = windows_path_rules();
//   rules.join(parts);   // "a\\b"
//   path_within(rules, "C:\\data", rules.join({"C:\\data", "..\\x"}))   // false
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace virel {

struct PathRules {
  std::string_view name;  // "posix" or "windows"
  char separator;         // the one that results are written with
  std::string (*normalize)(std::string_view path);
  std::string (*join)(std::span<const std::string> parts);
  std::string (*resolve)(std::span<const std::string> parts, std::string_view base);
  std::string (*dirname)(std::string_view path);
  std::string (*basename)(std::string_view path, std::string_view suffix);
  std::string (*extname)(std::string_view path);
  bool (*is_absolute)(std::string_view path);
};

const PathRules& posix_path_rules();
const PathRules& windows_path_rules();

// Whether `path` is `folder` or lies below it, once the rules have normalized both: what a path
// joined below a folder must be, whatever ".." it holds. Names compare as they are written.
bool path_within(const PathRules& rules, std::string_view folder, std::string_view path);

}  // namespace virel
