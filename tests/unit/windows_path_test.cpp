/*
 * Checks the functions for Windows paths against tables of input and expected text: one path
 * normalized and taken apart, lists of parts joined or resolved, and the question whether a path
 * is absolute. The working directory is an argument of resolve, so the expected paths can be
 * written as constants. The last test reaches join and is_absolute through the rules tables and
 * sets the Windows answers beside the POSIX ones.
 */
#include "core/path/windows_path.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/path/path_rules.h"

namespace virel {
namespace {

TEST(WindowsPath, NormalizeDirnameBasenameExtname) {
  struct Case {
    std::string path, normalized, dir, base, ext;
  };
  // Only normalize rewrites the text; dirname and basename cut it as given. So the fourth row's
  // folder keeps its forward slashes, its double slash and its final dot, and a last part ".." is
  // returned as a name. A trailing separator survives normalize but does not make an empty last
  // name.
  const Case cases[] = {
      {"", ".", ".", "", ""},
      {"C:\\", "C:\\", "C:\\", "", ""},
      {"C:", "C:.", "C:", "", ""},
      {"c:/Users//Ann/./Notes.TXT", "c:\\Users\\Ann\\Notes.TXT", "c:/Users//Ann/.", "Notes.TXT", ".TXT"},
      {"C:\\a\\b\\..\\..\\..\\x", "C:\\x", "C:\\a\\b\\..\\..\\..", "x", ""},  // never above the root
      {"C:\\a\\", "C:\\a\\", "C:\\", "a", ""},
      {"C:a\\..\\..\\b", "C:..\\b", "C:a\\..\\..", "b", ""},  // drive-relative: may climb
      {"C:file.txt", "C:file.txt", "C:", "file.txt", ".txt"},
      {"\\\\server\\share", "\\\\server\\share\\", "\\\\server\\share", "", ""},
      {"//server/share/dir/../..", "\\\\server\\share\\", "//server/share/dir/..", "..", ""},
      {"\\\\server\\share\\a.b\\c", "\\\\server\\share\\a.b\\c", "\\\\server\\share\\a.b", "c", ""},
      {"\\\\server", "\\server", "\\", "server", ""},  // no share: a rooted folder name
      {"\\\\?\\C:\\x\\..\\..", "\\\\?\\C:\\", "\\\\?\\C:\\x\\..", "..", ""},
      {"\\a\\..\\..", "\\", "\\a\\..", "..", ""},
      {"/a/b/", "\\a\\b\\", "/a", "b", ""},
      {"..\\..\\a", "..\\..\\a", "..\\..", "a", ""},
      {"a\\..", ".", "a", "..", ""},
      {".gitignore", ".gitignore", ".", ".gitignore", ""},
      {"x.tar.gz", "x.tar.gz", ".", "x.tar.gz", ".gz"},
      {"D:\\智慧\\课堂.html", "D:\\智慧\\课堂.html", "D:\\智慧", "课堂.html", ".html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windows_path::normalize(c.path), c.normalized) << c.path;
    EXPECT_EQ(windows_path::dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(windows_path::basename(c.path), c.base) << c.path;
    EXPECT_EQ(windows_path::extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(windows_path::basename("C:\\a\\b.txt", ".txt"), "b");
  EXPECT_EQ(windows_path::basename("C:\\a\\b.TXT", ".txt"), "b.TXT");  // the suffix as written
  EXPECT_EQ(windows_path::basename("C:\\a\\.txt", ".txt"), ".txt");    // the whole name is no suffix
}

TEST(WindowsPath, JoinAndResolve) {
  struct Case {
    std::vector<std::string> parts;
    std::string joined, resolved;
  };
  // For join a later "D:\y" is just more text, while for resolve it replaces what came before.
  // Resolve is easiest to follow from the right: in {"D:\a", "E:\b", "D:c"} the last part names
  // drive D but no root, "E:\b" is on another drive, and "D:\a" supplies the root, which gives
  // "D:\a\c".
  const Case cases[] = {
      {{}, ".", "C:\\cwd"},
      {{"a", "b"}, "a\\b", "C:\\cwd\\a\\b"},
      {{"a", "", "../b/"}, "b\\", "C:\\cwd\\b"},
      {{"a", "\\b", "c"}, "a\\b\\c", "C:\\b\\c"},  // rooted: on the working directory's drive
      {{"x", "D:\\y", "z"}, "x\\D:\\y\\z", "D:\\y\\z"},
      {{"D:\\y", "C:z"}, "D:\\y\\C:z", "C:\\cwd\\z"},          // C:z is below C's working directory
      {{"E:\\e", "D:x"}, "E:\\e\\D:x", "D:\\x"},               // D has no working directory here
      {{"D:\\a", "E:\\b", "D:c"}, "D:\\a\\E:\\b\\D:c", "D:\\a\\c"},  // E is skipped for D:c
      {{"C:\\x", "..\\..\\.."}, "C:\\", "C:\\"},
      {{"..", ".."}, "..\\..", "C:\\"},
      {{"\\\\srv\\share", "..", "f"}, "\\\\srv\\share\\f", "\\\\srv\\share\\f"},
      // Separators that meet at a joint never make a share of a page's text.
      {{"/", "/evil/share/x"}, "\\evil\\share\\x", "C:\\evil\\share\\x"},
      {{"\\\\", "evil", "share"}, "\\evil\\share", "C:\\evil\\share"},
      {{"//srv/share", "x"}, "\\\\srv\\share\\x", "\\\\srv\\share\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.parts));
    EXPECT_EQ(windows_path::join(c.parts), c.joined);
    EXPECT_EQ(windows_path::resolve(c.parts, "C:\\cwd"), c.resolved);
  }
  // The working directory may be on a share and have no drive letter; the relative part then goes
  // below it and the share stays the root.
  EXPECT_EQ(windows_path::resolve(std::vector<std::string>{"x"}, "\\\\srv\\share\\cwd"), "\\\\srv\\share\\cwd\\x");
}

TEST(WindowsPath, AbsoluteAndRelative) {
  // Absolute means rooted, not complete: "\a" counts although it names no drive, while "C:a" names
  // one and still depends on that drive's working directory. A digit is no drive, so "1:\a" is
  // relative.
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {
      {"C:\\a", true}, {"c:/a", true},  {"\\a", true}, {"/a", true},   {"\\\\srv\\share", true},
      {"C:a", false},  {"C:", false},   {"a\\b", false}, {"", false}, {"1:\\a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(windows_path::is_absolute(c.path), c.absolute) << c.path;
}

TEST(PathRules, EachPlatformsTableComputesByItsRules) {
  const std::vector<std::string> parts = {"a", "b"};
  EXPECT_EQ(posix_path_rules().join(parts), "a/b");
  EXPECT_EQ(windows_path_rules().join(parts), "a\\b");
  // The same text gets opposite answers: to the POSIX rules, "C:\" is an ordinary relative name.
  EXPECT_TRUE(windows_path_rules().is_absolute("C:\\"));
  EXPECT_FALSE(posix_path_rules().is_absolute("C:\\"));
}

}  // namespace
}  // namespace virel
