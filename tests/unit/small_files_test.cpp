// The shell's small files on Linux, on the real file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gtk/small_files_linux.h"
#include "small_files_contract.h"

namespace virel::testing {
namespace {

INSTANTIATE_SMALL_FILES_CONTRACT(Posix, gtk::PosixFiles);

using PosixFilesTest = SmallFilesContract<gtk::PosixFiles>;

// Another program's pipe, or a FIFO put where the file belongs, must neither hold the shell's main
// thread nor lose that program's data.
TEST_F(PosixFilesTest, RefusesAFifoWithoutWaitingForAWriter) {
  const std::string fifo = path("permissions.json");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto read = files_.read(fifo, 100);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().message.find("not a regular file"), std::string::npos) << read.error().message;
}

TEST_F(PosixFilesTest, WritesFilesOnlyItsUserMayRead) {
  const std::string file = path("permissions.json");
  ASSERT_TRUE(files_.replace(file, "{}"));
  struct stat status {};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace virel::testing
