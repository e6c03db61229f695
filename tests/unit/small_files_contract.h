// What every platform's SmallFiles must do, run against the real file system of each: the Linux
// unit tests and the Windows backend tests (under wine) instantiate it with their implementation.
//
//   INSTANTIATE_SMALL_FILES_CONTRACT(Posix, gtk::PosixFiles);
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/base/small_files.h"

namespace virel::testing {

// Checks a file implementation by writing, reading, renaming and removing real files in a
// temporary folder. Every test gets a new fixture, and so a new empty folder that is deleted with
// it. A read has three outcomes that the tests keep apart: an error, success without contents for
// a missing file, and success with the contents. The tests are compiled for a concrete type only
// where the macro at the end is used.
template <typename Files>
class SmallFilesContract : public ::testing::Test {
 protected:
  // The object's address and the test's name make up the folder's name. An address can come up
  // again in a later run, so anything left under that name is removed before the folder is
  // created.
  SmallFilesContract() {
    folder_ = std::filesystem::temp_directory_path() /
              ("virel-files-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~SmallFilesContract() override { std::filesystem::remove_all(folder_); }

  // The name is built as UTF-8 on every system and copied byte by byte, since u8string() gives
  // char8_t text in C++20. path::string() would use the system's narrow encoding on Windows
  // instead.
  std::string path(const char* name) const {
    const std::u8string text = (folder_ / name).u8string();
    return std::string(text.begin(), text.end());
  }
  // Counts what lies directly in the folder, so a temporary file left behind by replace() shows up
  // as one entry too many.
  std::size_t entries() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_)) ++count;
    return count;
  }

  Files files_;
  std::filesystem::path folder_;
};

TYPED_TEST_SUITE_P(SmallFilesContract);

TYPED_TEST_P(SmallFilesContract, ReplacesWholeAndLeavesNothingElse) {
  const std::string file = this->path("permissions.json");
  auto missing = this->files_.read(file, 100);
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_FALSE(*missing);
  // The empty text in the middle must read back as a file with no bytes, not as a missing one. The
  // longer text after it shows that a replacement is not bound to the size of the old file.
  for (const char* contents : {"{\"first\":1}", "", "{\"second\":2, \"longer\":true}"}) {
    ASSERT_TRUE(this->files_.replace(file, contents));
    auto read = this->files_.read(file, 100);
    ASSERT_TRUE(read && *read) << (read ? "missing" : read.error().message);
    EXPECT_EQ(**read, contents);
    EXPECT_EQ(this->entries(), 1u) << "a temporary file was left beside it";
  }
}

TYPED_TEST_P(SmallFilesContract, RefusesWhatIsTooLargeOrNoFile) {
  const std::string file = this->path("big");
  ASSERT_TRUE(this->files_.replace(file, std::string(101, 'x')));
  auto too_large = this->files_.read(file, 100);
  ASSERT_FALSE(too_large);
  EXPECT_NE(too_large.error().message.find("100 bytes"), std::string::npos) << too_large.error().message;
  // The limit is inclusive: 101 bytes are refused at a limit of 100 and returned whole at 101.
  auto exact = this->files_.read(file, 101);
  ASSERT_TRUE(exact && *exact);
  EXPECT_EQ((*exact)->size(), 101u);

  std::filesystem::create_directory(this->folder_ / "folder");
  EXPECT_FALSE(this->files_.read(this->path("folder"), 100)) << "a folder read as a file";
}

TYPED_TEST_P(SmallFilesContract, RenamesOverAndRemoves) {
  const std::string file = this->path("a");
  const std::string aside = this->path("a.damaged");
  // The target exists before the rename, so the rename has to replace "old" with "new" instead of
  // failing on the name already taken.
  ASSERT_TRUE(this->files_.replace(aside, "old"));
  ASSERT_TRUE(this->files_.replace(file, "new"));
  ASSERT_TRUE(this->files_.rename(file, aside));
  auto moved = this->files_.read(aside, 10);
  ASSERT_TRUE(moved && *moved);
  EXPECT_EQ(**moved, "new");
  EXPECT_FALSE(*this->files_.read(file, 10));
  EXPECT_FALSE(this->files_.rename(file, aside)) << "renaming a missing file succeeded";
  EXPECT_TRUE(this->files_.remove(aside));
  EXPECT_TRUE(this->files_.remove(aside)) << "removing what is gone is no error";
  EXPECT_EQ(this->entries(), 0u);
}

// The strict read, for a path a page names: a regular file whole, nothing for a missing one, and a
// folder, a file past the limit or a link refused.
TYPED_TEST_P(SmallFilesContract, ReadsStrictlyOnlyARegularFileItself) {
  const std::string file = this->path("pixel.png");
  // The length is given because the data holds a zero byte. Without it the string would end after
  // the first four bytes, and a read that stops at a zero would go unnoticed.
  ASSERT_TRUE(this->files_.replace(file, std::string("\x89PNG\0data", 9)));
  auto read = this->files_.read_strict(file, 9);
  ASSERT_TRUE(read && *read) << (read ? "missing" : read.error().message);
  EXPECT_EQ(**read, std::string("\x89PNG\0data", 9));
  auto missing = this->files_.read_strict(this->path("none.png"), 9);
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_FALSE(*missing);
  // A path whose parent folder does not exist counts as missing as well, not as an error.
  auto below_missing = this->files_.read_strict(this->path("none") + "/x.png", 9);
  ASSERT_TRUE(below_missing) << below_missing.error().message;
  EXPECT_FALSE(*below_missing);
  auto too_large = this->files_.read_strict(file, 8);
  ASSERT_FALSE(too_large);
  EXPECT_NE(too_large.error().message.find("larger than 8 bytes"), std::string::npos) << too_large.error().message;
  std::filesystem::create_directory(this->folder_ / "folder");
  auto folder = this->files_.read_strict(this->path("folder"), 9);
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().message.find("not a regular file"), std::string::npos) << folder.error().message;

  std::error_code linked;
  std::filesystem::create_symlink(this->folder_ / "pixel.png", this->folder_ / "link.png", linked);
  // Some systems or accounts may not create links, which skips the rest instead of failing it. The
  // skip leaves the test at once, so checks that need no link belong above this line.
  if (linked) GTEST_SKIP() << "this system makes no symbolic links here: " << linked.message();
  auto link = this->files_.read_strict(this->path("link.png"), 9);
  ASSERT_FALSE(link) << "a link was followed";
  EXPECT_NE(link.error().message.find("symbolic link"), std::string::npos) << link.error().message;
  EXPECT_TRUE(this->files_.read(this->path("link.png"), 9)) << "the shell's own reads follow links as before";
}

// Every test of the suite has to be listed here, since GoogleTest instantiates the registered
// names; a new TYPED_TEST_P must be added to the list.
REGISTER_TYPED_TEST_SUITE_P(SmallFilesContract, ReplacesWholeAndLeavesNothingElse, RefusesWhatIsTooLargeOrNoFile,
                            RenamesOverAndRemoves, ReadsStrictlyOnlyARegularFileItself);

}  // namespace virel::testing

// The suite's name is unqualified, so the macro has to be used where SmallFilesContract is
// visible, such as inside virel::testing.
#define INSTANTIATE_SMALL_FILES_CONTRACT(name, type) \
  INSTANTIATE_TYPED_TEST_SUITE_P(name, SmallFilesContract, ::testing::Types<type>)
