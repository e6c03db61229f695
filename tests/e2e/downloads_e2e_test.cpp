// Downloads in the real engine, from the test's loopback server: where they are written, under which
// name, what a cut-off download leaves, and that a page's scripted downloads wait for the person.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "support/clicking_test.h"

namespace virel::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// 256 KiB of every byte value, so that any change of a byte or of the length shows.
std::string file_bytes() {
  std::string bytes;
  for (int i = 0; i < 256 * 1024; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xff);
  return bytes;
}

// A page whose every click starts the next download: an <a download> of the page's own origin.
std::string download_page(const std::string& downloads, const std::string& on_load = "") {
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>main</title></head>
<body style="margin:0"><div id="area" style="position:fixed;inset:0"></div><script>
const save = (href, name) => { const a = document.createElement('a'); a.href = href; a.download = name;
                               document.body.append(a); a.click(); a.remove(); };
const downloads = [)" + downloads + R"(];
let next = 0;
document.getElementById('area').addEventListener('click', () => {
  const [href, name] = downloads[next++];
  save(href, name);
  fetch('/report/clicked', {method: 'POST', body: name});
});
)" + on_load + R"(
fetch('/report/loaded', {method: 'POST', body: location.href});
</script></body></html>)";
}

class DownloadsTest : public ClickingTest {
 protected:
  std::filesystem::path downloads() const { return home() / "Downloads"; }

  std::vector<std::string> files_in(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Clicks the page, which starts its `count`-th download.
  void click_download(unsigned long window, std::size_t count) {
    click(window);
    ASSERT_TRUE(server().wait_for_report("clicked", 10s, count));
  }

  bool wait_for_file(const std::filesystem::path& path) {
    for (int i = 0; i < 150; ++i) {
      if (std::filesystem::exists(path)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
};

TEST_F(DownloadsTest, FilesArriveIntactUnderUniqueNamesInTheDownloadsFolderOnly) {
  const std::string bytes = file_bytes();
  server().serve("/files/report.pdf", "application/pdf", bytes);
  server().serve("/files/tool", "application/octet-stream", "#!/bin/sh\necho hi\n");
  unsigned long window = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, download_page(R"(['/files/report.pdf', 'report.pdf'], ['/files/report.pdf', 'report.pdf'],
                                           ['/files/tool', '../../escape.sh'], ['/files/tool', '/etc/cron.d/x'])"),
                          window);
  click_download(window, 1);
  ASSERT_TRUE(wait_for_file(downloads() / "report.pdf")) << client->standard_error();
  click_download(window, 2);
  ASSERT_TRUE(wait_for_file(downloads() / "report (1).pdf")) << client->standard_error();
  click_download(window, 3);
  ASSERT_TRUE(wait_for_file(downloads() / "escape.sh")) << client->standard_error();
  click_download(window, 4);
  ASSERT_TRUE(wait_for_file(downloads() / "x")) << client->standard_error();

  EXPECT_EQ(read_text_file((downloads() / "report.pdf").string()), bytes);
  EXPECT_EQ(read_text_file((downloads() / "report (1).pdf").string()), bytes);
  EXPECT_THAT(files_in(downloads()), UnorderedElementsAre("report.pdf", "report (1).pdf", "escape.sh", "x"));
  for (const char* name : {"report.pdf", "escape.sh", "x"}) {
    struct stat status {};
    ASSERT_EQ(stat((downloads() / name).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0111, 0u) << name;  // never executable
  }
  EXPECT_FALSE(std::filesystem::exists(home() / "escape.sh"));
  EXPECT_FALSE(std::filesystem::exists(home().parent_path() / "escape.sh"));
  EXPECT_THAT(server().reports("loaded"), ElementsAre(server().origin() + "/index.html"));  // still on its page
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(DownloadsTest, ACutOffDownloadLeavesNoFileUnderItsName) {
  server().serve_cut_off("/files/big.bin", "application/octet-stream", file_bytes());
  unsigned long window = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, download_page("['/files/big.bin', 'big.bin']"), window);
  click_download(window, 1);
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(std::filesystem::exists(downloads() / "big.bin"));
  EXPECT_THAT(files_in(downloads()), IsEmpty());  // the partial file is removed too
  EXPECT_TRUE(client->running());
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(DownloadsTest, ScriptedDownloadsWriteNothingUntilThePersonSaysSave) {
  for (int i = 1; i <= 7; ++i) server().serve("/files/f" + std::to_string(i), "application/octet-stream", "payload");
  unsigned long window = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, download_page("", R"(
    for (let i = 1; i <= 7; ++i) save('/files/f' + i, '.profile' + i);)"), window);
  std::this_thread::sleep_for(3s);
  EXPECT_THAT(files_in(downloads()), IsEmpty());
  for (int i = 1; i <= 7; ++i) EXPECT_FALSE(std::filesystem::exists(home() / (".profile" + std::to_string(i))));
  EXPECT_TRUE(client->running());

  // Save, in the bar at the bottom right of the window: now the file is written, and not hidden.
  click(window, 1230, 796);
  for (int i = 0; i < 100 && files_in(downloads()).empty(); ++i) std::this_thread::sleep_for(100ms);
  const std::vector<std::string> saved = files_in(downloads());
  ASSERT_FALSE(saved.empty());
  for (const std::string& name : saved) EXPECT_TRUE(name.starts_with("profile")) << name;
  EXPECT_EQ(read_text_file((downloads() / saved.front()).string()), "payload");
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

}  // namespace
}  // namespace virel::e2e
