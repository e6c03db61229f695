// The shell's small files on Linux, on the real file system.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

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

// What a page names is never opened unless it is a regular file: not a FIFO (whose writer would
// go on into a pipe nobody reads), not what a link names (another program's pipe, as
// /proc/<pid>/fd/0 names it), not a device. inotify tells whether anything was opened.
TEST_F(PosixFilesTest, AStrictReadOpensNothingButARegularFile) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "line 1\nline 2\n", 14), 14);
  const std::string other_pipe = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(pipe_ends[0]);
  ASSERT_TRUE(files_.replace(path("target"), "regular"));
  ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);

  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  for (const std::string& watched : {fifo, path("target")}) ASSERT_GE(inotify_add_watch(watcher, watched.c_str(), IN_OPEN), 0);
  const struct {
    std::string path;
    const char* refusal;
  } cases[] = {
      {fifo, "not a regular file"},
      {other_pipe, "symbolic link"},
      {path("link"), "symbolic link"},
      {"/dev/zero", "not a regular file"},
      {"/dev/tty", "not a regular file"},
  };
  for (const auto& c : cases) {
    auto read = files_.read_strict(c.path, 100);
    ASSERT_FALSE(read) << c.path;
    EXPECT_NE(read.error().message.find(c.refusal), std::string::npos) << read.error().message;
  }
  char events[4096];
  EXPECT_LT(::read(watcher, events, sizeof events), 0) << "a refused file was opened";
  close(watcher);
  char left[32] = {};
  EXPECT_EQ(::read(pipe_ends[0], left, sizeof left), 14) << "the pipe's data stays its reader's";
  close(pipe_ends[0]);
  close(pipe_ends[1]);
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
