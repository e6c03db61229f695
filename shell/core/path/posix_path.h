// Path arithmetic by the POSIX rules ("/" separates, a leading "/" makes a path absolute, "." and
// ".." are this and the parent folder). Pure text: nothing here looks at the file system, so
// "a/link/.." becomes "a" whether or not "link" is a symbolic link.
//
//   normalize("/a//b/../c/.") == "/a/c"      join({"a", "../b"}) == "b"
//   resolve({"a", "/b", "c"}, "/cwd") == "/b/c"
//   dirname("/a/b.txt") == "/a"   basename("/a/b.txt", ".txt") == "b"   extname("b.tar.gz") == ".gz"
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace virel::posix_path {

std::string normalize(std::string_view path);  // "" gives "."
std::string join(std::span<const std::string> parts);
// The absolute path that the parts give, read from right to left, relative to `base` (absolute).
std::string resolve(std::span<const std::string> parts, std::string_view base);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view suffix = {});
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

}  // namespace virel::posix_path
