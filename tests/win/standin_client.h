// Running the real client against the stand-in runtime (tests/win/standin/): a copy of virel.exe in
// a folder of its own with the stand-in beside it as the SDK's loader, a runtime installed in the
// prefix (registered, with its files) so that the loader's runtime query finds one, the events the
// stand-in plays and the log it writes.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "win32/handle_win32.h"
#include "win32/platform_win32.h"
#include "win_test_support.h"

namespace virel::win32::test::standin {

namespace fs = std::filesystem;

inline std::string file_text(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = test::read_file(path.wstring());
  return std::string(bytes.begin(), bytes.end());
}

// A web-resource request event of the stand-in: method, address, body and "name: value" headers.
inline std::string request(const std::string& method, const std::string& url, const std::string& body = "",
                    const std::vector<std::string>& headers = {}) {
  std::string line = "request\t" + method + "\t" + url + "\t" + body;
  for (const std::string& header : headers) line += "\t" + header;
  return line;
}

// A runtime installed for the current user, for as long as this lives: its registration (the
// version and the folder, as its installer writes them) and, unless `with_files` is false (what an
// uninstall that left the registration behind gives), its files.
class RegisteredRuntime {
 public:
  static constexpr const wchar_t* kVersion = L"120.0.2210.91";

  explicit RegisteredRuntime(bool with_files = true, HKEY root = HKEY_CURRENT_USER, REGSAM view = 0)
      : root_(root), view_(view) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    location_ = fs::path(temp) / L"virel-webview2-runtime";
    fs::remove_all(location_);
    if (with_files) {
      fs::create_directories(location_ / kVersion);
      std::ofstream(location_ / kVersion / L"msedgewebview2.exe", std::ios::binary) << "MZ";
    }
    HKEY key = nullptr;
    RegCreateKeyExW(root_, kRuntimeClientKey, 0, nullptr, 0, KEY_SET_VALUE | view_, nullptr, &key, nullptr);
    set(key, L"pv", kVersion);
    set(key, L"location", location_.wstring());
    RegCloseKey(key);
  }
  ~RegisteredRuntime() {
    RegDeleteKeyExW(root_, kRuntimeClientKey, view_, 0);
    std::error_code ignored;
    fs::remove_all(location_, ignored);
  }
  RegisteredRuntime(const RegisteredRuntime&) = delete;
  RegisteredRuntime& operator=(const RegisteredRuntime&) = delete;

 private:
  static void set(HKEY key, const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  HKEY root_;
  REGSAM view_;
  fs::path location_;
};

struct ClientRun {
  DWORD exit_code = 0;
  std::vector<std::string> log;
  std::string standard_error;
  bool dialog_shown = false;  // the missing-runtime dialog, dismissed with its OK button
};

// The missing-runtime dialog of `process`, if it shows one now (its title is "Error").
inline HWND missing_runtime_dialog(DWORD process) {
  struct Search {
    DWORD process;
    HWND found = nullptr;
  } search{process};
  EnumWindows(
      [](HWND window, LPARAM raw) -> BOOL {
        auto* search = reinterpret_cast<Search*>(raw);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t title[16] = {};
        GetWindowTextW(window, title, 16);
        if (owner != search->process || !IsWindowVisible(window) || std::wstring(title) != L"Error") return TRUE;
        search->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// An empty folder of that name in the temporary folder, made afresh.
inline fs::path fresh_temp_folder(const wchar_t* name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const fs::path folder = fs::path(temp) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The client copied into a folder of its own with the stand-in as its loader, run with `events`;
// `runtime` is the stand-in's VIREL_STANDIN_RUNTIME, `arguments` the client's command line after its
// name, `client` the executable (another build of the client).
inline ClientRun run_with_standin(const std::vector<std::string>& events, const wchar_t* runtime = L"",
                                  const std::wstring& arguments = L"", const char* client = VIREL_CLIENT_PATH) {
  const fs::path folder = fresh_temp_folder(L"virel-standin");
  fs::copy_file(test::windows_path(client), folder / L"virel.exe");
  fs::copy_file(test::windows_path(VIREL_STANDIN_PATH), folder / L"WebView2Loader.dll");
  {
    std::ofstream out(folder / L"events.txt", std::ios::binary);
    for (const std::string& event : events) out << event << "\n";
  }
  SetEnvironmentVariableW(L"VIREL_STANDIN_EVENTS", (folder / L"events.txt").c_str());
  SetEnvironmentVariableW(L"VIREL_STANDIN_LOG", (folder / L"log.txt").c_str());
  SetEnvironmentVariableW(L"VIREL_STANDIN_RUNTIME", runtime);

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  KernelHandle error{CreateFileW((folder / L"stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = error.get();
  startup.hStdOutput = error.get();
  PROCESS_INFORMATION process{};
  const std::wstring executable = (folder / L"virel.exe").wstring();
  std::wstring command_line = L"\"" + executable + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  ClientRun run;
  if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start the client";
    return run;
  }
  const KernelHandle process_handle{process.hProcess};
  const KernelHandle thread_handle{process.hThread};
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (WaitForSingleObject(process_handle.get(), 50) != WAIT_OBJECT_0 && GetTickCount64() < deadline) {
    if (HWND dialog = missing_runtime_dialog(process.dwProcessId)) {
      run.dialog_shown = true;
      SendMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
    }
  }
  if (WaitForSingleObject(process_handle.get(), 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_handle.get(), 1);
    ADD_FAILURE() << "the client did not end within 60 s";
  }
  GetExitCodeProcess(process_handle.get(), &run.exit_code);
  error.reset();
  std::istringstream log(file_text(folder / L"log.txt"));
  for (std::string line; std::getline(log, line);) run.log.push_back(line);
  run.standard_error = file_text(folder / L"stderr.txt");
  return run;
}

inline bool has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The lines of the log that start with `prefix`, without it.
inline std::vector<std::string> lines_after(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : log) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

// The client's data folder, removed after a test that wrote one.
inline void remove_data_folder() {
  std::error_code ignored;
  fs::remove_all(*local_app_data_folder() / L"cn.tarvelin.virel", ignored);
}

}  // namespace virel::win32::test::standin
