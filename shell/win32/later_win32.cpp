#include "win32/later_win32.h"

#include <windows.h>

#include <deque>

namespace virel::win32 {
namespace {

// The loop's own thread only, as every window and web view of the shell.
std::deque<std::function<void()>>& queue() {
  static std::deque<std::function<void()>> work;
  return work;
}

void CALLBACK run_queue(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  // What runs may ask for more, or start a modal loop that lets this timer fire again: take one at a time.
  while (!queue().empty()) {
    std::function<void()> next = std::move(queue().front());
    queue().pop_front();
    next();
  }
}

}  // namespace

void run_later(std::function<void()> work) {
  queue().push_back(std::move(work));
  SetTimer(nullptr, 0, 0, &run_queue);
}

}  // namespace virel::win32
