// Running the real client against the stand-in runtime (tests/win/standin/): a copy of virel.exe in
// a folder of its own with the stand-in beside it as the SDK's loader, a runtime registered in the
// prefix so that the runtime query finds one, the events the stand-in plays and the log it writes.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "win32/handle_win32.h"
#include "win32/platform_win32.h"
#include "win32/runtime_win32.h"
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

// The registry's per-user registration of a runtime, for as long as this lives.
class RegisteredRuntime {
 public:
  RegisteredRuntime() {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kRuntimeClientKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    const std::wstring version = L"120.0.2210.91";
    RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version.c_str()),
                   static_cast<DWORD>((version.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  ~RegisteredRuntime() { RegDeleteKeyExW(HKEY_CURRENT_USER, kRuntimeClientKey, 0, 0); }
};

struct ClientRun {
  DWORD exit_code = 0;
  std::vector<std::string> log;
  std::string standard_error;
};

// The client copied into a folder of its own with the stand-in as its loader, run with `events`;
// `runtime` is the stand-in's VIREL_STANDIN_RUNTIME, `arguments` the client's command line after its
// name, `client` the executable (another build of the client).
inline ClientRun run_with_standin(const std::vector<std::string>& events, const wchar_t* runtime = L"",
                                  const std::wstring& arguments = L"", const char* client = VIREL_CLIENT_PATH) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const fs::path folder = fs::path(temp) / L"virel-standin";
  fs::remove_all(folder);
  fs::create_directories(folder);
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
  if (WaitForSingleObject(process_handle.get(), 60000) != WAIT_OBJECT_0) {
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
