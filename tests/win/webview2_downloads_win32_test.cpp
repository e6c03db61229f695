// Downloads and dropped files in the real virel.exe under wine, against the stand-in runtime
// (tests/win/standin/): the stand-in raises the engine's download and navigation events and writes a
// download's bytes in place under the path the adapter gave it; the test answers the client's real
// download strip from a thread of this process while the client runs, as a person would (wine runs
// every process under one wineserver, so the strip is found among the desktop's windows).
//
// The prefix's Downloads known folder is moved into a folder of the test's own for the test's time:
// wine links the prefix's Downloads to the Unix home folder, which no test may write into.
#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/policy/download_words.h"
#include "standin_client.h"
#include "win32/language_win32.h"
#include "win32/text_win32.h"
#include "win32/webview2_com.h"

namespace virel::win32 {
namespace {

using namespace test::standin;
namespace fs = std::filesystem;

constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const wchar_t* kDownloadsValue = L"{374DE290-123F-4565-9164-39C4925E467B}";  // FOLDERID_Downloads
// The strip's control ids: a button's place among its buttons, from 1.
constexpr int kCancelButton = 1;  // of a question
constexpr int kSaveButton = 2;

std::optional<fs::path> downloads_known_folder() {
  PWSTR path = nullptr;
  std::optional<fs::path> folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DONT_VERIFY, nullptr, &path))) folder = fs::path(path);
  CoTaskMemFree(path);
  return folder;
}

// The Downloads known folder of the prefix, pointed at an empty folder of the test's for its life.
class TestDownloadsFolder {
 public:
  TestDownloadsFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path_ = (fs::path(temp) / L"virel-downloads").lexically_normal();
    fs::remove_all(path_);
    fs::create_directories(path_);
    RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                    nullptr);
    wchar_t old[MAX_PATH * 2] = {};
    DWORD size = sizeof old;
    if (RegQueryValueExW(key_, kDownloadsValue, nullptr, &old_type_, reinterpret_cast<BYTE*>(old), &size) == ERROR_SUCCESS) {
      old_ = std::wstring(old);
    }
    const std::wstring value = path_.wstring();
    RegSetValueExW(key_, kDownloadsValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  ~TestDownloadsFolder() {
    if (old_) {
      RegSetValueExW(key_, kDownloadsValue, 0, old_type_, reinterpret_cast<const BYTE*>(old_->c_str()),
                     static_cast<DWORD>((old_->size() + 1) * sizeof(wchar_t)));
    } else {
      RegDeleteValueW(key_, kDownloadsValue);
    }
    RegCloseKey(key_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TestDownloadsFolder(const TestDownloadsFolder&) = delete;
  TestDownloadsFolder& operator=(const TestDownloadsFolder&) = delete;

  const fs::path& path() const { return path_; }
  // The adapter's path of `name` in it, as the stand-in logs it.
  std::string logged(const wchar_t* name) const { return to_utf8((path_ / name).wstring()); }
  bool holds(const wchar_t* name) const { return fs::exists(path_ / name); }

 private:
  fs::path path_;
  HKEY key_ = nullptr;
  std::optional<std::wstring> old_;
  DWORD old_type_ = REG_SZ;
};

// A download the stand-in starts, with the path the engine would suggest for it.
std::string download(int number, const std::string& suggested) {
  return "download\t" + std::to_string(number) + "\thttps://virel.tarvelin.cn/files/" + std::to_string(number) + "\t" +
         suggested + "\tapplication/octet-stream";
}
std::string engine_suggests(const std::string& name) { return "C:\\users\\someone\\Downloads\\" + name; }
std::string interrupt(int number, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  return "interrupt\t" + std::to_string(number) + "\t" + std::to_string(static_cast<int>(reason));
}
const std::string kClick = "click\t200\t200";  // inside the web view

// What the stand-in logged of download `download_number`: "path ... handled 1 cancel 0 deferral none".
std::vector<std::string> lines_of(const std::vector<std::string>& log, int download_number) {
  return lines_after(log, "download " + std::to_string(download_number) + " ");
}

// ---- Navigations to files: one run ----

class WebView2Downloads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::vector<std::string> events = {
        "navigation\tfile:///C:/users/someone/homework.pdf",
        "navigation\thttps://virel.tarvelin.cn/lesson/2",
        "frame-navigation\tFILE:///C:/secret.txt",
        "frame-navigation\thttps://frame.example/",
        "close",
    };
    const RegisteredRuntime registered;
    run_ = new ClientRun(run_with_standin(events));
  }
  static void TearDownTestSuite() {
    delete run_;
    remove_data_folder();
  }
  static ClientRun* run_;
};
ClientRun* WebView2Downloads::run_ = nullptr;

TEST_F(WebView2Downloads, NoFrameNavigatesToALocalFileAndDropsStayThePages) {
  EXPECT_EQ(run_->exit_code, 0u) << run_->standard_error;
  EXPECT_TRUE(has(run_->log, "webview 1 listens for downloads"));
  const std::vector<std::string> expected = {
      "navigation file:///C:/users/someone/homework.pdf cancel 1",
      "navigation https://virel.tarvelin.cn/lesson/2 cancel 0",
      "frame-navigation FILE:///C:/secret.txt cancel 1",
      "frame-navigation https://frame.example/ cancel 0",
      "setting AllowExternalDrop 1",
  };
  for (const std::string& line : expected) EXPECT_TRUE(has(run_->log, line)) << line;
  // The record turns the shell's drag events on; this engine gives the shell none, which the README
  // says once rather than standard error at every start.
  EXPECT_EQ(run_->standard_error.find("drag events"), std::string::npos) << run_->standard_error;
}

// ---- Downloads that no click started: the person is asked on the strip ----

constexpr int kOpenFolderButton = 1;  // of a download done
constexpr int kCloseButton = 1;       // of a failure

// The client's download strip while it shows text with `part` in it and `button`: that button, and
// the text.
std::optional<std::pair<HWND, std::string>> find_strip(const std::string& part, int button) {
  struct Search {
    std::string part;
    int button;
    std::optional<std::pair<HWND, std::string>> found;
  } search{part, button, std::nullopt};
  EnumWindows(
      [](HWND top, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        const HWND strip = FindWindowExW(top, nullptr, L"VirelDownloadStrip", nullptr);
        const HWND label = strip != nullptr ? FindWindowExW(strip, nullptr, L"Static", nullptr) : nullptr;
        const HWND button = strip != nullptr ? GetDlgItem(strip, s.button) : nullptr;
        if (label == nullptr || button == nullptr || !IsWindowVisible(strip)) return TRUE;
        wchar_t text[512] = {};
        GetWindowTextW(label, text, 512);
        const std::string shown = to_utf8(text);
        if (shown.find(s.part) != std::string::npos) s.found = std::make_pair(button, shown);
        return s.found ? FALSE : TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// find_strip() once the strip shows it, within 20 s.
std::optional<std::pair<HWND, std::string>> wait_for(const std::string& part, int button) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto strip = find_strip(part, button)) return strip;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}
// Waits for the strip to show `part` with `button`, and presses the button if asked to; the text.
std::optional<std::string> wait_for_strip(const std::string& part, int button, bool press) {
  auto strip = wait_for(part, button);
  if (!strip) return std::nullopt;
  if (press) SendMessageW(strip->first, BM_CLICK, 0, 0);
  return strip->second;
}
// Answers the question with `part` in it, and waits until the client has taken the answer.
std::optional<std::string> answer(const std::string& part, int button) {
  const std::optional<std::string> asked = wait_for_strip(part, button, true);
  for (int i = 0; asked && i < 400 && find_strip(part, button); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return asked;
}

// The client run with `events` while `person` acts on its windows from a thread of the test.
ClientRun run_with_person(const std::vector<std::string>& events, const std::function<void()>& person) {
  const RegisteredRuntime registered;
  std::thread acting(person);
  ClientRun run = run_with_standin(events);
  acting.join();
  return run;
}

// The engine tells no gesture: every download of a page is asked about, a click or none. Saved, it
// is written through the engine's own file to "<name>.part", which the client then names.
TEST(WebView2DownloadQuestions, EveryDownloadIsAskedAboutAndNamedOnlyWhenComplete) {
  const TestDownloadsFolder folder;
  ASSERT_EQ(downloads_known_folder(), folder.path());
  const Language language = desktop_language();
  std::vector<std::optional<std::string>> questions;
  const ClientRun run = run_with_person(
      {download(1, engine_suggests("report.pdf")), "settle", "progress\t1\t5", "complete\t1",
       kClick, download(2, engine_suggests("report.pdf")), "settle", "progress\t2\t3", "complete\t2",
       download(3, "C:\\Windows\\System32\\..\\..\\lesson:1.pdf"), "settle", "progress\t3\t1", "complete\t3",
       "close"},
      [&] {
        for (const char* name : {"report.pdf", "report.pdf", "lesson_1.pdf"}) {
          questions.push_back(answer(download_question_of_page(language, name), kSaveButton));
        }
      });
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(questions, (std::vector<std::optional<std::string>>{download_question_of_page(language, "report.pdf"),
                                                                download_question_of_page(language, "report.pdf"),
                                                                download_question_of_page(language, "lesson_1.pdf")}));
  const std::pair<int, const wchar_t*> given[] = {
      {1, L"report.pdf.part"}, {2, L"report (1).pdf.part"}, {3, L"lesson_1.pdf.part"}};
  for (const auto& [number, name] : given) {
    EXPECT_EQ(lines_of(run.log, number),
              std::vector<std::string>{"path " + folder.logged(name) + " handled 1 cancel 0 deferral completed"});
  }
  EXPECT_EQ(fs::file_size(folder.path() / L"report.pdf"), 5u);
  EXPECT_EQ(fs::file_size(folder.path() / L"report (1).pdf"), 3u);
  EXPECT_EQ(fs::file_size(folder.path() / L"lesson_1.pdf"), 1u);
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().wstring());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"lesson_1.pdf", L"report (1).pdf", L"report.pdf"}));
  remove_data_folder();
}

// The window closes while its question waits: the download is cancelled, and nothing waits forever.
TEST(WebView2DownloadQuestions, AQuestionOpenAsTheWindowClosesCancelsItsDownload) {
  const TestDownloadsFolder folder;
  bool asked = false;
  const ClientRun run = run_with_person({download(1, engine_suggests("left.pdf")), "settle"}, [&] {
    if (auto question = wait_for("left.pdf", kSaveButton)) {
      asked = true;
      PostMessageW(GetAncestor(question->first, GA_ROOT), WM_CLOSE, 0, 0);
    }
  });
  EXPECT_TRUE(asked);
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(lines_of(run.log, 1),
            std::vector<std::string>{"path " + engine_suggests("left.pdf") + " handled 1 cancel 1 deferral completed"});
  remove_data_folder();
}

// A page's burst of downloads with no click: none is written unasked; past eight waiting questions
// the rest are cancelled at once, and the window's closing cancels those still asked.
TEST(WebView2DownloadQuestions, ABurstOfScriptedDownloadsWritesNothingUnasked) {
  const TestDownloadsFolder folder;
  std::vector<std::string> events;
  for (int n = 1; n <= 10; ++n) events.push_back(download(n, engine_suggests("burst" + std::to_string(n) + ".txt")));
  events.push_back("settle");
  const ClientRun run = run_with_person(events, [] {
    if (auto question = wait_for("burst1.txt", kSaveButton)) {
      PostMessageW(GetAncestor(question->first, GA_ROOT), WM_CLOSE, 0, 0);
    }
  });
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    const std::string answer = n <= 8 ? "completed" : "none";
    EXPECT_EQ(lines_of(run.log, n), std::vector<std::string>{"path " + engine_suggests("burst" + std::to_string(n) + ".txt") +
                                                             " handled 1 cancel 1 deferral " + answer});
  }
  EXPECT_TRUE(fs::is_empty(folder.path()));
  remove_data_folder();
}

// A named event object that the stand-in's "hold" waits for.
class Go {
 public:
  explicit Go(const wchar_t* name) : name_(name), event_(CreateEventW(nullptr, TRUE, FALSE, name)) {}
  void set() const { SetEvent(event_.get()); }
  std::string hold() const { return "hold\t" + to_utf8(name_); }

 private:
  std::wstring name_;
  KernelHandle event_;
};

// An interruption the engine does not restart by itself ends the download: the strip tells why, the
// engine is told to drop its file, and a file another program saved meanwhile under the name stays.
// After FILE_TOO_SHORT the engine starts again by itself, and the download is left to it.
TEST(WebView2DownloadStrip, OnlyTheEnginesOwnRestartsAreWaitedForAndNothingOfAnothersIsDeleted) {
  const TestDownloadsFolder folder;
  ASSERT_EQ(downloads_known_folder(), folder.path());
  const Go saved(L"virel-test-download-other-saved");
  const Go failed(L"virel-test-download-failed");
  const Go done(L"virel-test-download-done");
  const Language language = desktop_language();
  const std::string network = download_failed(language, "broken.zip",
                                              download_failure_reason(DownloadFailure::network, language));
  std::vector<std::optional<std::string>> shown;
  const ClientRun run = run_with_person(
      {download(1, engine_suggests("broken.zip")), "settle", "progress\t1\t10", saved.hold(),
       interrupt(1, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED), failed.hold(),
       download(2, engine_suggests("again.zip")), "settle", "progress\t2\t4",
       interrupt(2, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_SHORT), "resume\t2", "progress\t2\t4", "complete\t2",
       done.hold(),
       download(3, engine_suggests("norange.zip")), "settle", "progress\t3\t2",
       interrupt(3, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_SERVER_NO_RANGE), "close"},
      [&] {
        answer(download_question_of_page(language, "broken.zip"), kSaveButton);
        std::ofstream(folder.path() / L"broken.zip") << "another program's";
        saved.set();
        shown.push_back(wait_for_strip(network, kCloseButton, true));
        failed.set();
        answer(download_question_of_page(language, "again.zip"), kSaveButton);
        shown.push_back(wait_for_strip(download_done(language, "again.zip"), kOpenFolderButton, false));
        done.set();
        answer(download_question_of_page(language, "norange.zip"), kSaveButton);
      });
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(shown, (std::vector<std::optional<std::string>>{network, download_done(language, "again.zip")}));
  EXPECT_EQ(lines_of(run.log, 1),
            (std::vector<std::string>{"path " + folder.logged(L"broken.zip.part") + " handled 1 cancel 0 deferral completed",
                                      "cancelled by the host"}));
  EXPECT_EQ(lines_of(run.log, 2),
            std::vector<std::string>{"path " + folder.logged(L"again.zip.part") + " handled 1 cancel 0 deferral completed"});
  EXPECT_EQ(lines_of(run.log, 3).back(), "cancelled by the host");
  EXPECT_EQ(fs::file_size(folder.path() / L"again.zip"), 4u) << "the engine's restart wrote it anew";
  std::ifstream other(folder.path() / L"broken.zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "another program's");
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().wstring());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"again.zip", L"broken.zip"}));
  // Closed, the strip gives the web view its room back; shown, it took 40 pixels at 96 DPI.
  EXPECT_TRUE(has(run.log, "bounds 0 0 1280 780 client 1280 820"));
  remove_data_folder();
}

// The window whose thread holds the keyboard focus, in the client's process.
HWND focus_of(HWND strip_button) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(strip_button, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}
// `expected` once it has the focus, within 10 s.
bool focus_comes_to(HWND expected) {
  for (int i = 0; i < 200; ++i) {
    if (focus_of(expected) == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// By keyboard: the question takes the focus on its first button, Tab goes round both, Escape answers
// Cancel, and the web view gets the focus back through the controller.
TEST(WebView2DownloadStrip, TakesTheFocusGoesRoundByTabAndAnswersEscape) {
  const TestDownloadsFolder folder;
  const Language language = desktop_language();
  std::vector<bool> steps;
  const ClientRun run = run_with_person({download(1, engine_suggests("a.pdf")), "settle", "close"}, [&] {
    const auto cancel = wait_for(download_question_of_page(language, "a.pdf"), kCancelButton);
    if (!cancel) return;
    const HWND save = GetDlgItem(GetParent(cancel->first), kSaveButton);
    steps.push_back(focus_comes_to(cancel->first));
    PostMessageW(cancel->first, WM_KEYDOWN, VK_TAB, 0);
    steps.push_back(focus_comes_to(save));
    PostMessageW(save, WM_KEYDOWN, VK_TAB, 0);
    steps.push_back(focus_comes_to(cancel->first));
    PostMessageW(cancel->first, WM_KEYDOWN, VK_ESCAPE, 0);
  });
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(steps, (std::vector<bool>{true, true, true}));
  // The focus goes back to the web view after the answer.
  const auto asked = std::find_if(run.log.begin(), run.log.end(), [](const std::string& line) {
    return line.starts_with("download 1 path");
  });
  EXPECT_TRUE(std::any_of(asked, run.log.end(), [](const std::string& line) { return line.starts_with("focus "); }));
  EXPECT_EQ(lines_of(run.log, 1),
            std::vector<std::string>{"path " + engine_suggests("a.pdf") + " handled 1 cancel 1 deferral completed"});
  remove_data_folder();
}

}  // namespace
}  // namespace virel::win32
