#include "win32/signals_win32.h"

#include <windows.h>

#include <atomic>

namespace virel::win32 {
namespace {

// A console event comes on a thread of the system's; the windows close on the main thread, from
// a message to a window of ours, which a dialog's or a menu's modal loop delivers too (a message to
// the thread alone would be lost there).
constexpr UINT kEnd = WM_APP + 3;
constexpr const wchar_t* kClass = L"VirelEnding";
// How long a console event or the session's end waits for the windows to close: the system ends a
// process that takes longer (five seconds for a closed console) anyway.
constexpr DWORD kMostWait = 4000;

struct Ending {
  std::function<void()> close_all_windows;
  HWND window = nullptr;         // message-only, of the main thread
  HANDLE loop_ended = nullptr;   // set once the windows' loop has ended
  std::atomic<int> requests{0};  // console events so far
  bool closing = false;          // the windows were asked to close
};

Ending& ending() {
  static Ending state;
  return state;
}

void close_all() {
  Ending& state = ending();
  if (state.closing) return;
  state.closing = true;
  if (state.close_all_windows) state.close_all_windows();
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kEnd) {
    close_all();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

BOOL WINAPI on_console_event(DWORD event) {
  Ending& state = ending();
  // The second event ends the process by the console's default.
  if (state.requests.fetch_add(1) > 0 || state.window == nullptr) return FALSE;
  PostMessageW(state.window, kEnd, 0, 0);
  // For these the system ends the process once this returns: the windows close first.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    WaitForSingleObject(state.loop_ended, kMostWait);
  }
  return TRUE;
}

}  // namespace

void end_on_signals(std::function<void()> close_all_windows) {
  Ending& state = ending();
  state.close_all_windows = std::move(close_all_windows);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClass;
  RegisterClassExW(&window_class);
  state.window = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  state.loop_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(&on_console_event, TRUE);
}

void loop_ended() {
  if (ending().loop_ended != nullptr) SetEvent(ending().loop_ended);
}

void end_session() {
  close_all();
  // The system ends the process when WM_ENDSESSION returns: the windows close in this loop, while
  // any other window of ours keeps them.
  const DWORD until = GetTickCount() + kMostWait;
  MSG message{};
  while (GetTickCount() < until) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that runs after this
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
}

}  // namespace virel::win32
