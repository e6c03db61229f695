// One client per profile on Windows, with the real virel.exe under wine: a later launch brings the
// running client's window to the front and ends with 0, and no second window opens.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "standin_client.h"

namespace virel::win32 {
namespace {

using namespace test::standin;

// How many of the client's top-level windows are shown.
int shown_client_windows() {
  int count = 0;
  for (HWND window = nullptr; (window = FindWindowExW(nullptr, window, L"VirelWindow", nullptr)) != nullptr;) {
    if (IsWindowVisible(window)) ++count;
  }
  return count;
}

DWORD run_later_launch(const std::wstring& executable) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command_line = L"\"" + executable + L"\"";
  if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start the later launch";
    return 1000;
  }
  const KernelHandle process_handle{process.hProcess};
  const KernelHandle thread_handle{process.hThread};
  DWORD code = 1001;
  if (WaitForSingleObject(process_handle.get(), 20000) != WAIT_OBJECT_0) {
    TerminateProcess(process_handle.get(), 1);
    ADD_FAILURE() << "the later launch did not end within 20 s";
  }
  GetExitCodeProcess(process_handle.get(), &code);
  return code;
}

TEST(SingleInstance, ALaterLaunchBringsTheRunningWindowForwardAndEndsWithZero) {
  const RegisteredRuntime registered;
  const HANDLE done = CreateEventW(nullptr, TRUE, FALSE, L"virel-later-launch-done");
  ClientRun first;
  std::thread running([&] {
    first = run_with_standin({"minimise", "hold\tvirel-later-launch-done", "window-state", "close"});
  });
  // The running client is there once its message window is.
  for (int i = 0; i < 600 && FindWindowExW(HWND_MESSAGE, nullptr, L"VirelInstance", nullptr) == nullptr; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(FindWindowExW(HWND_MESSAGE, nullptr, L"VirelInstance", nullptr), nullptr) << "the first client is not up";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past its "minimise"

  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(run_later_launch((fs::path(temp) / L"virel-standin" / L"virel.exe").wstring()), 0u);
  EXPECT_EQ(shown_client_windows(), 1);
  SetEvent(done);
  running.join();
  CloseHandle(done);
  EXPECT_EQ(first.exit_code, 0u) << first.standard_error;
  EXPECT_TRUE(has(first.log, "window-state foreground 1 iconic 0")) << "the running window was not brought forward";
  remove_data_folder();
}

}  // namespace
}  // namespace virel::win32
