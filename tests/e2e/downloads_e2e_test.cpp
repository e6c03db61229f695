// Downloads in the real engine, from the test's loopback server: where they are written, under which
// name, what a cut-off download leaves, that links at the names written are never followed, that a
// file system without hard links keeps the file, that a page's scripted downloads and a frame of
// another site wait for the person, and the strip by keyboard and screen reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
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

// The names made and removed in a folder, as inotify reports them.
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~FolderWatch() { close(fd_); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Whether an event of `mask` came for `name`, within `timeout`.
  bool wait_for(std::uint32_t mask, const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!saw(mask, name)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{fd_, POLLIN, 0};
      poll(&ready, 1, 100);
      read_events();
    }
    return true;
  }
  bool saw(std::uint32_t mask, const std::string& name) {
    read_events();
    for (const auto& [event, named] : events_) {
      if ((event & mask) != 0 && named == name) return true;
    }
    return false;
  }

 private:
  void read_events() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        events_.emplace_back(event->mask, event->len > 0 ? std::string(event->name) : std::string());
        at += sizeof(inotify_event) + event->len;
      }
    }
  }
  int fd_;
  std::vector<std::pair<std::uint32_t, std::string>> events_;
};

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
  std::filesystem::create_directories(downloads());
  FolderWatch watch(downloads());
  unsigned long window = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, download_page("['/files/big.bin', 'big.bin']"), window);
  click_download(window, 1);
  // It starts (its partial file is made), then ends: the partial file goes.
  EXPECT_TRUE(watch.wait_for(IN_CREATE, "big.bin.part", 15s)) << client->standard_error();
  EXPECT_TRUE(watch.wait_for(IN_DELETE, "big.bin.part", 15s)) << client->standard_error();
  EXPECT_FALSE(watch.saw(IN_CREATE | IN_MOVED_TO, "big.bin"));
  EXPECT_THAT(files_in(downloads()), IsEmpty());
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

std::string mode_and_text(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return "(none)";
  std::ostringstream out;
  out << std::oct << (status.st_mode & 07777) << " " << read_text_file(path.string());
  return out.str();
}

// A file of the person's elsewhere, and links to it (or to nothing) at the names a download writes:
// the engine's own name for r.txt's partial file, r (1).txt's partial file, and the final s.txt.
TEST_F(DownloadsTest, LinksAtTheNamesADownloadWritesAreNeverFollowed) {
  const std::string bytes(5000, 'd');
  server().serve("/files/r.txt", "text/plain", bytes);
  server().serve("/files/s.txt", "text/plain", bytes);
  const auto elsewhere = home() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(downloads());
  for (const char* name : {"victim.txt", "other.txt"}) {
    std::ofstream(elsewhere / name) << "the person's own " << name;
    chmod((elsewhere / name).c_str(), 0600);
  }
  std::filesystem::create_symlink(elsewhere / "victim.txt", downloads() / "r.txt.part.wkdownload");
  std::filesystem::create_symlink(elsewhere / "missing.txt", downloads() / "r (1).txt.part");
  std::filesystem::create_symlink(elsewhere / "other.txt", downloads() / "s.txt");

  unsigned long window = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, download_page("['/files/r.txt', 'r.txt'], ['/files/s.txt', 's.txt']"),
                          window);
  click_download(window, 1);
  ASSERT_TRUE(wait_for_file(downloads() / "r (2).txt")) << client->standard_error();
  click_download(window, 2);
  ASSERT_TRUE(wait_for_file(downloads() / "s (1).txt")) << client->standard_error();
  EXPECT_EQ(close_and_wait(*client, window), 0);

  EXPECT_EQ(mode_and_text(elsewhere / "victim.txt"), "600 the person's own victim.txt");
  EXPECT_EQ(mode_and_text(elsewhere / "other.txt"), "600 the person's own other.txt");
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "missing.txt"));
  EXPECT_EQ(mode_and_text(downloads() / "r (2).txt"), "644 " + bytes);
  EXPECT_EQ(mode_and_text(downloads() / "s (1).txt"), "644 " + bytes);
  EXPECT_THAT(files_in(downloads()), UnorderedElementsAre("r.txt.part.wkdownload", "r (1).txt.part", "s.txt",
                                                          "r (2).txt", "s (1).txt"));
  for (const char* link : {"r.txt.part.wkdownload", "r (1).txt.part", "s.txt"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(downloads() / link)) << link;
  }
}

// exFAT, as on a USB stick, has no hard links and cannot rename without replacing: the complete
// file still gets its name. The file system lives in an image, mounted through FUSE in a mount
// namespace of this test's own.
TEST_F(DownloadsTest, AFileSystemWithoutHardLinksKeepsTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting the exFAT image needs root (losetup, a mount namespace)";
  for (const char* tool : {"/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse", "/usr/sbin/losetup"}) {
    if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is missing (scripts/install-deps installs it)";
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
  ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);

  const std::map<std::string, std::string> env{{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
  const std::string image = (home() / "exfat.img").string();
  ASSERT_EQ(run_command({"/usr/bin/truncate", "-s", "32M", image}, env), 0);
  ASSERT_EQ(run_command({"/usr/sbin/mkfs.exfat", image}, env), 0);
  std::string device;
  ASSERT_EQ(run_command({"/usr/sbin/losetup", "--find", "--show", image}, env, &device), 0);
  device.erase(device.find_last_not_of("\n") + 1);
  std::filesystem::create_directories(downloads());
  struct Mounted {
    std::string device, point;
    std::map<std::string, std::string> env;
    ~Mounted() {
      run_command({"/usr/bin/umount", point}, env);
      run_command({"/usr/sbin/losetup", "-d", device}, env);
    }
  };
  ASSERT_EQ(run_command({"/usr/sbin/mount.exfat-fuse", "-o", "uid=0,gid=0", device, downloads().string()}, env), 0);
  const Mounted mounted{device, downloads().string(), env};

  const std::string bytes = file_bytes();
  server().serve("/files/lesson.pdf", "application/pdf", bytes);
  unsigned long window = 0;
  auto client = launch_on(VIREL_E2E_CLIENT, download_page("['/files/lesson.pdf', 'lesson.pdf']"), window);
  click_download(window, 1);
  ASSERT_TRUE(wait_for_file(downloads() / "lesson.pdf")) << client->standard_error();
  EXPECT_EQ(close_and_wait(*client, window), 0);
  EXPECT_EQ(read_text_file((downloads() / "lesson.pdf").string()), bytes);
  EXPECT_THAT(files_in(downloads()), ElementsAre("lesson.pdf"));
}

// The accessible tree as a screen reader reads it (AT-SPI, over a session bus of the test's own):
// the strip's text, its buttons' names with the focused one marked, and the focused object.
constexpr const char* kStripReader = R"(
import pyatspi
def walk(node, depth, out):
    try:
        role, states, name = node.getRole(), node.getState(), node.name or ""
    except Exception:
        return
    if role == pyatspi.ROLE_INFO_BAR:
        if states.contains(pyatspi.STATE_SHOWING):
            out.append((0, "strip\t" + name))
            buttons(node, out)
        return
    if states.contains(pyatspi.STATE_FOCUSED):
        out.append((2, "focus\t" + node.getRoleName()))
    if depth > 30 or role in (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME):
        return
    for index in range(node.childCount):
        walk(node.getChildAtIndex(index), depth + 1, out)
# In reading order: left to right.
def buttons(node, out):
    found = []
    def collect(node):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            states = child.getState()
            if child.getRole() == pyatspi.ROLE_PUSH_BUTTON and states.contains(pyatspi.STATE_SHOWING):
                x = child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x
                found.append((x, "button\t" + child.name + ("\tfocused" if states.contains(pyatspi.STATE_FOCUSED) else "")))
            collect(child)
    collect(node)
    out.extend((1, line) for x, line in sorted(found))
for app in pyatspi.Registry.getDesktop(0):
    if app is not None:
        out = []
        walk(app, 0, out)
        for order, line in sorted(out, key=lambda item: item[0]):
            print(line)
)";

class DownloadStripTest : public DownloadsTest {
 protected:
  void SetUp() override {
    DownloadsTest::SetUp();
    // The test's own bus starts the accessibility bus for the client, and the reader finds it there.
    std::ofstream(home() / "strip_reader.py") << kStripReader;
  }

  std::unique_ptr<ChildProcess> launch_reading(const std::string& page, unsigned long& window) {
    server().serve("/index.html", "text/html", page);
    auto client = launch(VIREL_E2E_CLIENT);
    EXPECT_TRUE(server().wait_for_report("loaded", 30s)) << client->standard_error();
    const auto windows = x11().wait_for_windows(client->pid(), 1, 10s);
    window = windows.empty() ? 0 : windows[0];
    return client;
  }
  // The strip as read now: "strip <text>", "button <name> [focused]", "focus <role>" lines.
  std::vector<std::string> read_strip() {
    std::string output;
    std::map<std::string, std::string> env{{"DISPLAY", display_name()}, {"HOME", home().string()}};
    session_bus().add_to(env);
    run_command({"/usr/bin/python3", (home() / "strip_reader.py").string()}, env, &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
  // read_strip() once `done` holds of it, within 20 s; the last reading otherwise.
  std::vector<std::string> read_strip_until(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
      lines = read_strip();
      if (done(lines)) break;
      std::this_thread::sleep_for(500ms);
    }
    return lines;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// A frame of another site starts a download every second; the person clicks the page around it.
// Nothing is written, and the question names the frame's site; a click in the frame itself is the
// frame's own gesture, and its download is written.
TEST_F(DownloadStripTest, AFrameOfAnotherSiteIsAskedAboutByItsOwnName) {
  server().serve("/files/f.txt", "text/plain", "the frame's");
  server().serve("/files/mine.txt", "text/plain", "the person's");
  server().serve("/frame.html", "text/html", R"(<!doctype html><body style="margin:0">
<button id="mine" style="width:300px;height:100px">mine</button><script>
const save = (href, name) => { const a = document.createElement('a'); a.href = href; a.download = name;
                               document.body.append(a); a.click(); a.remove(); };
let left = 3;  // each download waiting for an answer holds one of the engine's few connections to the site
const every = setInterval(() => { save('/files/f.txt', 'f.txt'); if (--left == 0) clearInterval(every); }, 1000);
document.getElementById('mine').addEventListener('click', () => save('/files/mine.txt', 'mine.txt'));
</script></body>)");
  unsigned long window = 0;
  auto client = launch_reading(R"(<!doctype html><html><head><meta charset="utf-8"><title>main</title></head>
<body style="margin:0"><iframe src=")" + server().other_origin() + R"(/frame.html"
 style="position:fixed;left:0;top:0;width:300px;height:100px;border:0"></iframe>
<script>fetch('/report/loaded', {method: 'POST', body: location.href});</script></body></html>)",
                               window);
  for (int i = 0; i < 3; ++i) {
    click(window, 700, 400);
    std::this_thread::sleep_for(1s);
  }
  const std::string question = "strip\t" + server().other_origin() + " 想要下载“f.txt”";
  const std::vector<std::string> strip = read_strip_until([&](const auto& lines) { return has(lines, question); });
  EXPECT_TRUE(has(strip, question)) << ::testing::PrintToString(strip);
  EXPECT_THAT(files_in(downloads()), IsEmpty());

  click(window, 150, 50);  // the frame's own button
  EXPECT_TRUE(wait_for_file(downloads() / "mine.txt")) << client->standard_error();
  EXPECT_EQ(read_text_file((downloads() / "mine.txt").string()), "the person's");
  EXPECT_THAT(files_in(downloads()), ElementsAre("mine.txt"));
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

// The page's own scripted download asks. The strip takes its room below the page (whose fixed
// footer stays in sight), the focus comes to its first button, Tab and Shift+Tab go round both,
// Escape answers Cancel, and the focus and the room go back to the page.
TEST_F(DownloadStripTest, TheStripTakesItsRoomAndWorksByKeyboardAndScreenReader) {
  server().serve("/files/notes.txt", "text/plain", "notes");
  unsigned long window = 0;
  auto client = launch_reading(R"(<!doctype html><html><head><meta charset="utf-8"><title>main</title></head>
<body style="margin:0"><div style="position:fixed;left:0;right:0;bottom:0;height:40px"><button>交卷</button></div>
<script>
const report = (name, body) => fetch('/report/' + name, {method: 'POST', body});
report('height', String(innerHeight));
addEventListener('resize', () => report('height', String(innerHeight)));
report('loaded', location.href).then(() => setTimeout(() => {
  const a = document.createElement('a'); a.href = '/files/notes.txt'; a.download = 'notes.txt';
  document.body.append(a); a.click(); }, 500));
</script></body></html>)",
                               window);
  const std::string question = "strip\t" + server().origin() + " 想要下载“notes.txt”";
  std::vector<std::string> strip = read_strip_until([&](const auto& lines) { return has(lines, question); });
  EXPECT_EQ(strip, (std::vector<std::string>{question, "button\t取消\tfocused", "button\t保存"}));

  const std::vector<std::string> heights = server().reports("height");
  ASSERT_FALSE(heights.empty());
  const int full = std::stoi(heights.front());
  // The page hears of its new size a moment after the strip shows.
  for (int i = 0; i < 50 && std::stoi(server().reports("height").back()) >= full; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_LT(std::stoi(server().reports("height").back()), full) << "the page makes room for the strip";

  press(window, "Tab");
  EXPECT_TRUE(has(read_strip_until([](const auto& l) { return has(l, "button\t保存\tfocused"); }),
                  "button\t保存\tfocused"));
  press(window, "Tab");
  EXPECT_TRUE(has(read_strip_until([](const auto& l) { return has(l, "button\t取消\tfocused"); }),
                  "button\t取消\tfocused"));
  press(window, "shift+Tab");
  EXPECT_TRUE(has(read_strip_until([](const auto& l) { return has(l, "button\t保存\tfocused"); }),
                  "button\t保存\tfocused"));
  press(window, "Escape");
  strip = read_strip_until([&](const auto& lines) { return !has(lines, question); });
  EXPECT_FALSE(has(strip, question)) << ::testing::PrintToString(strip);
  for (const std::string& line : strip) EXPECT_FALSE(line.starts_with("button")) << line;
  for (int i = 0; i < 50 && std::stoi(server().reports("height").back()) != full; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(std::stoi(server().reports("height").back()), full) << "the page has its room back";
  EXPECT_THAT(files_in(downloads()), IsEmpty());
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

}  // namespace
}  // namespace virel::e2e
