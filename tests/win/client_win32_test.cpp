// The real virel.exe under wine: the missing-runtime dialog and its texts, the exit status and the
// message on standard error, with the SDK's own loader beside it, which finds no runtime in the
// prefix; with the stand-in's loader (tests/win/standin/) and a runtime installed, the other path
// and the web engine's data folder. These tests write the runtime's registry keys (so nothing else
// may run beside them).
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "win32/handle_win32.h"
#include "win32/platform_win32.h"
#include "standin_client.h"
#include "win32/text_win32.h"
#include "win_test_support.h"

namespace virel::win32 {
namespace {

using namespace std::chrono_literals;

// Where a runtime can be registered, in the order in which the client looks.
struct Registration {
  const char* name;
  HKEY root;
  REGSAM view;
};
const Registration kRegistrations[] = {
    {"machine-wide, 32-bit view (WOW6432Node)", HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY},
    {"machine-wide, 64-bit view", HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
    {"per user", HKEY_CURRENT_USER, 0},
};

void unregister_all() {
  for (const Registration& place : kRegistrations) RegDeleteKeyExW(place.root, test::kRuntimeClientKey, place.view, 0);
}

// Registers `version` as the runtime's "pv" at one place, and nowhere else, while it lives.
class RegisteredRuntime {
 public:
  RegisteredRuntime(const Registration& place, const std::wstring& version) {
    unregister_all();
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(place.root, test::kRuntimeClientKey, 0, nullptr, 0, KEY_SET_VALUE | place.view, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                   static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  ~RegisteredRuntime() { unregister_all(); }
  RegisteredRuntime(const RegisteredRuntime&) = delete;
  RegisteredRuntime& operator=(const RegisteredRuntime&) = delete;
};

struct ClientRun {
  DWORD exit_code = 0;
  std::string standard_output;
  std::string standard_error;
  bool dialog_shown = false;
  std::wstring dialog_title;
  std::vector<std::wstring> dialog_texts;  // of the dialog's controls, in creation order
  bool dialog_has_ok = false;
  bool other_window_visible = false;  // a visible top-level window of the client other than the dialog
};

struct Windows {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK collect_windows(HWND window, LPARAM raw) {
  auto* windows = reinterpret_cast<Windows*>(raw);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == windows->process && IsWindowVisible(window)) windows->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK collect_texts(HWND child, LPARAM raw) {
  wchar_t text[1024] = {};
  GetWindowTextW(child, text, 1024);
  if (text[0] != L'\0') reinterpret_cast<std::vector<std::wstring>*>(raw)->push_back(text);
  return TRUE;
}

std::wstring window_title(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

// A file in the temporary folder that a child process writes as its standard output or error.
class OutputFile {
 public:
  explicit OutputFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + name;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_.reset(CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_NE(handle_.get(), INVALID_HANDLE_VALUE);
  }
  ~OutputFile() { DeleteFileW(path_.c_str()); }
  HANDLE handle() const { return handle_.get(); }
  // What the child wrote; the parent's handle is closed first.
  std::string text() {
    handle_.reset();
    const std::vector<std::uint8_t> bytes = test::read_file(path_);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  std::wstring path_;
  KernelHandle handle_;
};

// Runs a client with standard output and error redirected to files; dismisses the missing-runtime
// dialog with TDM_CLICK_BUTTON once its texts are read.
// `with_dialog` runs on the dialog before it is dismissed.
ClientRun run_client(const char* path = VIREL_CLIENT_PATH, const std::function<void(HWND)>& with_dialog = {}) {
  ClientRun run;
  OutputFile output(L"virel-client-stdout.txt");
  OutputFile error(L"virel-client-stderr.txt");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output.handle();
  startup.hStdError = error.handle();
  PROCESS_INFORMATION process{};
  std::wstring executable = test::windows_path(path);
  std::wstring command_line = L"\"" + executable + L"\"";
  EXPECT_TRUE(CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process));
  const KernelHandle process_handle{process.hProcess};
  const KernelHandle thread_handle{process.hThread};

  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (WaitForSingleObject(process_handle.get(), 50) == WAIT_OBJECT_0) break;
    Windows windows{process.dwProcessId, {}};
    EnumWindows(&collect_windows, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows.found) {
      if (window_title(window) != L"Error") {
        run.other_window_visible = true;
        continue;
      }
      if (run.dialog_shown) continue;
      run.dialog_shown = true;
      run.dialog_title = window_title(window);
      EnumChildWindows(window, &collect_texts, reinterpret_cast<LPARAM>(&run.dialog_texts));
      run.dialog_has_ok = GetDlgItem(window, IDOK) != nullptr;
      if (with_dialog) with_dialog(window);
      SendMessageW(window, TDM_CLICK_BUTTON, IDOK, 0);
    }
  }
  if (WaitForSingleObject(process_handle.get(), 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_handle.get(), 1);
    ADD_FAILURE() << "the client did not end within 60 s";
  }
  GetExitCodeProcess(process_handle.get(), &run.exit_code);
  run.standard_output = output.text();
  run.standard_error = error.text();
  return run;
}

std::filesystem::path data_folder() { return *local_app_data_folder() / L"cn.tarvelin.virel"; }

bool contains(const std::vector<std::wstring>& texts, const std::wstring& part) {
  for (const std::wstring& text : texts) {
    if (text.find(part) != std::wstring::npos) return true;
  }
  return false;
}

class Client : public ::testing::Test {
 protected:
  void SetUp() override { unregister_all(); }
  void TearDown() override {
    unregister_all();
    std::error_code ignored;
    std::filesystem::remove_all(data_folder(), ignored);
  }
};

TEST_F(Client, WithoutARuntimeShowsTheDialogThenEndsWith101) {
  const ClientRun run = run_client();
  ASSERT_TRUE(run.dialog_shown);
  EXPECT_EQ(run.dialog_title, L"Error");
  EXPECT_TRUE(run.dialog_has_ok);
  EXPECT_TRUE(contains(run.dialog_texts, L"Could not find the WebView2 Runtime.")) << run.dialog_texts.size();
  EXPECT_TRUE(contains(run.dialog_texts, L"Make sure it is installed or download it from "));
  EXPECT_TRUE(contains(run.dialog_texts, L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/"));
  EXPECT_TRUE(contains(run.dialog_texts,
                       L"You may have it installed on another user account, but it is not available for this one."));
  EXPECT_FALSE(run.other_window_visible) << "no application window is shown";
  EXPECT_EQ(run.exit_code, 101u);
  EXPECT_EQ(run.standard_error.rfind("Failed to setup app: ", 0), 0u) << run.standard_error;
  EXPECT_NE(run.standard_error.find("no WebView2 runtime is installed"), std::string::npos) << run.standard_error;
  EXPECT_FALSE(std::filesystem::exists(data_folder())) << "nothing is written without an engine";
}

// Makes the prefix's handler of https addresses write the address it is given to a file, so that a
// link click opens nothing outside the test.
class RecordedHttpsHandler {
 public:
  RecordedHttpsHandler() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    record_ = std::wstring(temp) + L"virel-opened-link.txt";
    DeleteFileW(record_.c_str());
    previous_ = command();
    set_command(L"cmd.exe /c echo %1>\"" + record_ + L"\"");
  }
  ~RecordedHttpsHandler() {
    set_command(previous_);
    DeleteFileW(record_.c_str());
  }
  RecordedHttpsHandler(const RecordedHttpsHandler&) = delete;
  RecordedHttpsHandler& operator=(const RecordedHttpsHandler&) = delete;

  // The address opened, once the handler has written it (waits up to 20 s).
  std::string opened() const {
    for (int i = 0; i < 200; ++i) {
      const std::vector<std::uint8_t> bytes = test::read_file(record_);
      std::string text(bytes.begin(), bytes.end());
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
      if (!text.empty()) return text;
      std::this_thread::sleep_for(100ms);
    }
    return {};
  }

 private:
  // The machine-wide class: wine reads no per-user classes.
  static constexpr const wchar_t* kCommandKey = L"https\\shell\\open\\command";

  static std::wstring command() {
    wchar_t value[1024] = {};
    DWORD bytes = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, kCommandKey, nullptr, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS) {
      return {};
    }
    return value;
  }
  static void set_command(const std::wstring& command) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, kCommandKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }

  std::wstring record_;
  std::wstring previous_;
};

BOOL CALLBACK find_link(HWND child, LPARAM raw) {
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  if (std::wstring(name) != L"SysLink") return TRUE;
  *reinterpret_cast<HWND*>(raw) = child;
  return FALSE;
}

TEST_F(Client, TheDialogsLinkOpensTheDownloadPageAndLeavesTheDialogOpen) {
  const RecordedHttpsHandler handler;
  std::string opened;
  bool open_after_click = false;
  const ClientRun run = run_client(VIREL_CLIENT_PATH, [&](HWND dialog) {
    HWND link = nullptr;
    EnumChildWindows(dialog, &find_link, reinterpret_cast<LPARAM>(&link));
    ASSERT_NE(link, nullptr) << "the content is a link control";
    // Focus puts the link control on its first link; Return activates it, as a click does.
    SendMessageW(link, WM_SETFOCUS, 0, 0);
    SendMessageW(link, WM_KEYDOWN, VK_RETURN, 0);
    opened = handler.opened();
    open_after_click = IsWindow(dialog) && IsWindowVisible(dialog);
  });
  ASSERT_TRUE(run.dialog_shown);
  EXPECT_EQ(opened, "https://developer.microsoft.com/en-us/microsoft-edge/webview2/");
  EXPECT_TRUE(open_after_click);
  EXPECT_EQ(run.exit_code, 101u);
}

TEST_F(Client, AVersionThatIsNoneStillShowsTheDialog) {
  for (const wchar_t* version : {L"", L"0.0.0.0"}) {
    const RegisteredRuntime registered(kRegistrations[0], version);
    const ClientRun run = run_client();
    EXPECT_TRUE(run.dialog_shown) << "version \"" << to_utf8(version) << "\"";
    EXPECT_EQ(run.exit_code, 101u);
  }
}

// Where the loader finds a runtime, the client opens its window on it (the stand-in's engine) and
// writes the engine's data folder; where that folder cannot be made, it ends as a failed setup.
TEST_F(Client, CreatesTheDataFolderUnderLocalAppData) {
  std::filesystem::remove_all(data_folder());
  const test::standin::RegisteredRuntime installed;
  const test::standin::ClientRun run = test::standin::run_with_standin({"close"});
  EXPECT_FALSE(run.dialog_shown);
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_TRUE(std::filesystem::is_directory(data_folder())) << to_utf8(data_folder().wstring());
}

TEST_F(Client, ADataFolderThatCannotBeCreatedEndsWith101) {
  std::filesystem::remove_all(data_folder());
  std::ofstream(data_folder()).put('x');  // a file where the folder must go
  const test::standin::RegisteredRuntime installed;
  const test::standin::ClientRun run = test::standin::run_with_standin({"close"});
  EXPECT_EQ(run.exit_code, 101u);
  EXPECT_EQ(run.standard_error.rfind("Failed to setup app: cannot create the web engine's data folder", 0), 0u)
      << run.standard_error;
  std::filesystem::remove(data_folder());
}

}  // namespace
}  // namespace virel::win32

namespace virel::win32 {
namespace {

TEST(StartUp, AContextBuilderThatFailsEndsWith101AndOneLine) {
  const ClientRun run = run_client(VIREL_THROWING_CLIENT_PATH);
  EXPECT_FALSE(run.dialog_shown);
  EXPECT_FALSE(run.other_window_visible);
  EXPECT_EQ(run.exit_code, 101u);
  EXPECT_EQ(run.standard_error,
            "the application context failed during its creation (thread 'build-context': compiled-in data is "
            "damaged)\r\n");  // standard error is a text stream: a Windows line ends in CR LF
}

TEST(StartUp, TheEventLoopIsRefusedOffTheMainThread) {
  const ClientRun run = run_client(VIREL_OFF_MAIN_THREAD_CLIENT_PATH);
  EXPECT_EQ(run.exit_code, 0u) << run.standard_error;
  EXPECT_EQ(run.standard_output, "the event loop must be created on the main thread\r\n");
}

// An exception that leaves the entry is reported by our terminate handler, linked in place of the
// runtime's: the message on one line (not "terminate called after throwing an instance of ..."),
// then abort(), whose status is 3; the C runtime may add its own line after ours.
TEST(StartUp, AnUncaughtExceptionIsReportedOnOneLineThenAborts) {
  const std::pair<const char*, const char*> cases[] = {
      {VIREL_UNCAUGHT_STD_PATH, "terminate called after an uncaught exception: the window table is gone\r\n"},
      {VIREL_UNCAUGHT_INT_PATH, "terminate called after an uncaught exception that is not a std::exception\r\n"},
  };
  for (const auto& [path, line] : cases) {
    const ClientRun run = run_client(path);
    EXPECT_EQ(run.exit_code, 3u) << path;
    EXPECT_EQ(run.standard_error.substr(0, std::string_view(line).size()), line) << run.standard_error;
    EXPECT_FALSE(run.other_window_visible);
  }
}

}  // namespace
}  // namespace virel::win32
