// The Linux download files on a real file system (the test's temporary folder): links at any name
// are never written through, nothing is replaced, and no file is left executable, whichever way the
// file system lets a name be given.
#include "gtk/download_files_linux.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace virel::gtk {
namespace {

namespace fs = std::filesystem;
using Naming = PosixDownloadFiles::Naming;

// Follows links, and gives an empty string when the file cannot be opened, so comparing with
// non-empty text also proves that the file exists.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
// Permission bits only, without the file type. stat follows links, so a link reports its target's
// mode; 0 means that the file could not be examined.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class DownloadFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders; a
    // leftover folder of the same name is removed first.
    root_ = fs::temp_directory_path() / ("virel-download-files-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "Downloads");
    fs::create_directories(root_ / "elsewhere");
    write(victim(), "someone else's");
    // A mode unlike the 0644 of a finished download, so that a change made through a link would
    // show.
    chmod(victim().c_str(), 0600);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path in(const std::string& name) const { return root_ / "Downloads" / name; }
  fs::path victim() const { return root_ / "elsewhere" / "victim.txt"; }

  // root_ is declared below and does not exist yet while this member is built. The lambda reads it
  // when called, so it must not be called before the fixture is complete.
  PosixDownloadFiles files{[this] { return DownloadFolders{std::nullopt, root_.string()}; }};
  fs::path root_;
};

TEST_F(DownloadFilesTest, AClaimTakesEveryNameOrNoneAndNeverALinksTarget) {
  // The link sits at the second name of the claim below, so the first name is free and has to be
  // given back when the second one fails.
  fs::create_symlink(victim(), in("r.txt.part.wkdownload"));
  fs::create_symlink(root_ / "elsewhere" / "missing", in("s.txt.part"));
  write(in("t.txt.part"), "a file of the person's");

  EXPECT_EQ(files.claim({in("r.txt.part").string(), in("r.txt.part.wkdownload").string()}).outcome,
            FileStep::Outcome::taken);
  // symlink_status looks at the name itself. Plain exists() follows links and would report a link
  // pointing nowhere as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(in("r.txt.part")))) << "none of the claim is kept";
  EXPECT_EQ(files.claim({in("s.txt.part").string()}).outcome, FileStep::Outcome::taken);
  EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "missing")) << "a link pointing nowhere makes nothing";
  EXPECT_EQ(files.claim({in("t.txt.part").string()}).outcome, FileStep::Outcome::taken);
  EXPECT_EQ(read(in("t.txt.part")), "a file of the person's");
  EXPECT_EQ(read(victim()), "someone else's");
  for (const char* name : {"r.txt.part.wkdownload", "s.txt.part", "t.txt.part"}) {
    // A name counts as taken even when it is a link whose target does not exist, as with
    // s.txt.part.
    EXPECT_TRUE(files.taken(in(name).string())) << name;
  }
  EXPECT_FALSE(files.taken(in("free.txt").string()));

  ASSERT_TRUE(files.claim({in("u.txt.part").string(), in("u.txt.part.wkdownload").string()}).ok());
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(in("u.txt.part.wkdownload"))));
  EXPECT_EQ(fs::file_size(in("u.txt.part")), 0u);
}

TEST_F(DownloadFilesTest, EveryWayOfGivingTheNameNeitherReplacesNorFollowsNorLeavesItExecutable) {
  for (Naming naming : {Naming::rename, Naming::link, Naming::copy}) {
    SCOPED_TRACE(static_cast<int>(naming));
    write(in("a.part"), "complete");
    chmod(in("a.part").c_str(), 0755);
    // The result is empty when the file system does not offer this way of naming, which differs
    // from a step that was tried and refused.
    const std::optional<FileStep> named = files.give_name_by(naming, in("a.part").string(), in("a.bin").string());
    ASSERT_TRUE(named) << "the test's file system offers every way";
    EXPECT_TRUE(named->ok());
    EXPECT_EQ(read(in("a.bin")), "complete");
    // The file started as 0755; all three ways must end at 0644, with the execute bits gone.
    EXPECT_EQ(mode_of(in("a.bin")), 0644u);
    EXPECT_FALSE(fs::exists(fs::symlink_status(in("a.part"))));

    // A file, a link and a link pointing nowhere at the name: each stays as it is.
    write(in("b.part"), "second");
    write(in("mine.txt"), "the person's");
    fs::create_symlink(victim(), in("link.txt"));
    fs::create_symlink(root_ / "elsewhere" / "missing", in("dangling.txt"));
    // a.bin is the file named a moment ago, so a second download under the same name is refused
    // like a stranger's file.
    for (const char* name : {"a.bin", "mine.txt", "link.txt", "dangling.txt"}) {
      const std::optional<FileStep> refused = files.give_name_by(naming, in("b.part").string(), in(name).string());
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->outcome, FileStep::Outcome::taken) << name;
    }
    EXPECT_EQ(read(in("a.bin")), "complete");
    EXPECT_EQ(read(in("mine.txt")), "the person's");
    EXPECT_EQ(read(victim()), "someone else's");
    EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "missing"));
    EXPECT_EQ(read(in("b.part")), "second") << "kept for the next name";
    // Frees the names for the next way in the loop. fs::remove deletes a link itself, not its
    // target, so the victim file survives.
    for (const char* name : {"a.bin", "b.part", "mine.txt", "link.txt", "dangling.txt"}) fs::remove(in(name));
  }
}

TEST_F(DownloadFilesTest, AFileGivenAsALinkIsRefusedAndItsTargetKeepsItsMode) {
  // The target is made executable on purpose: clearing the execute bits through the link would
  // turn 0755 into 0644 and fail the mode check below.
  chmod(victim().c_str(), 0755);
  fs::create_symlink(victim(), in("r.txt.part"));
  const FileStep named = files.give_name(in("r.txt.part").string(), in("r.txt").string());
  // The outcome is failed, not taken: the wanted name is free and the fault lies with the source,
  // so trying another name would not help.
  EXPECT_EQ(named.outcome, FileStep::Outcome::failed);
  EXPECT_FALSE(fs::exists(fs::symlink_status(in("r.txt"))));
  EXPECT_EQ(mode_of(victim()), 0755u);
  EXPECT_EQ(read(victim()), "someone else's");
}

TEST_F(DownloadFilesTest, AReleaseRemovesOnlyAPlainFile) {
  write(in("ours.part"), "");
  fs::create_symlink(victim(), in("link.part"));
  fs::create_directory(in("folder.part"));
  // release reports nothing back, so the checks look at the disk. The last name does not exist,
  // and releasing it must pass quietly.
  for (const char* name : {"ours.part", "link.part", "folder.part", "none.part"}) files.release(in(name).string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(in("ours.part"))));
  EXPECT_TRUE(fs::is_symlink(in("link.part")));
  EXPECT_TRUE(fs::is_directory(in("folder.part")));
  EXPECT_EQ(read(victim()), "someone else's");
}

TEST_F(DownloadFilesTest, TheFolderIsMadeWithItsParentsAndALinkedFolderIsUsed) {
  EXPECT_TRUE(files.make_folder((root_ / "a" / "b" / "Downloads").string()).ok());
  EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "Downloads"));
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "linked");
  EXPECT_TRUE(files.make_folder((root_ / "linked").string()).ok());
  // A plain file stands at this path, so no folder can be made there; the linked folder above is
  // accepted because its target is a directory.
  EXPECT_EQ(files.make_folder(victim().string()).outcome, FileStep::Outcome::failed);
}

}  // namespace
}  // namespace virel::gtk
