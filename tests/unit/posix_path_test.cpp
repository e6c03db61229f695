/*
 * Runs tables of POSIX paths through the lexical path functions and compares exact strings,
 * covering empty input, repeated slashes, dot segments and non-ASCII names.
 */
#include "core/path/posix_path.h"

#include <gtest/gtest.h>

#include <vector>

namespace virel {
namespace {

TEST(PosixPath, NormalizeDirnameBasenameExtname) {
  struct Case {
    std::string path, normalized, dir, base, ext;
  };
  // Only normalize cleans a path up: "//a//b//" becomes "/a/b/", while its dirname keeps the
  // doubled slash, "//a". A ".." with nothing left to cancel stays in a relative path, so
  // "a/../.." gives "..", but is dropped at the root.
  const Case cases[] = {
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"//a//b//", "/a/b/", "//a", "b", ""},
      {"/a/b/../c/./d.txt", "/a/c/d.txt", "/a/b/../c/.", "d.txt", ".txt"},
      {"/..", "/", "/", "..", ""},
      {"../../a", "../../a", "../..", "a", ""},
      {"a/..", ".", "a", "..", ""},
      {"a/../..", "..", "a/..", "..", ""},
      {".bashrc", ".bashrc", ".", ".bashrc", ""},
      {"x.tar.gz", "x.tar.gz", ".", "x.tar.gz", ".gz"},
      {"dir.d/file", "dir.d/file", "dir.d", "file", ""},
      {"智慧/课堂.html", "智慧/课堂.html", "智慧", "课堂.html", ".html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix_path::normalize(c.path), c.normalized) << c.path;
    EXPECT_EQ(posix_path::dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(posix_path::basename(c.path), c.base) << c.path;
    EXPECT_EQ(posix_path::extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(posix_path::basename("/a/b.txt", ".txt"), "b");
  EXPECT_EQ(posix_path::basename("/a/.txt", ".txt"), ".txt");  // the whole name is no suffix
}

TEST(PosixPath, JoinAndResolve) {
  struct Case {
    std::vector<std::string> parts;
    std::string joined, resolved;
  };
  // An absolute part restarts resolve but not join: "a", "/b", "c" joins to "a/b/c" and resolves
  // to "/b/c". Resolve also drops the trailing slash that join keeps.
  const Case cases[] = {
      {{}, ".", "/cwd"},
      {{"a", "b"}, "a/b", "/cwd/a/b"},
      {{"a", "", "../b/"}, "b/", "/cwd/b"},
      {{"a", "/b", "c"}, "a/b/c", "/b/c"},
      {{"/x", "../../.."}, "/", "/"},
      {{"..", ".."}, "../..", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix_path::join(c.parts), c.joined) << c.joined;
    EXPECT_EQ(posix_path::resolve(c.parts, "/cwd"), c.resolved) << c.resolved;
  }
  EXPECT_TRUE(posix_path::is_absolute("/a"));
  EXPECT_FALSE(posix_path::is_absolute("a/b"));
  EXPECT_FALSE(posix_path::is_absolute(""));
}

}  // namespace
}  // namespace virel
