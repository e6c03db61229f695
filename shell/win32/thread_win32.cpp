// Threads with a fixed stack size: std::thread cannot set one, so this uses CreateThread directly.
// STACK_SIZE_PARAM_IS_A_RESERVATION makes the size the stack's reserve, which is what bounds its
// depth, rather than its first commit, which the executable's header would round up.
#include <windows.h>
#include <process.h>

#include <string>

#include "win32/handle_win32.h"
#include "win32/system_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

struct Start {
  const char* name;
  void (*body)(void*);
  void* argument;
};

// Names the thread for debuggers and crash reports; Windows 10 1607 and later only.
void name_current_thread(const char* name) {
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const auto set_description =
      system_function<SetThreadDescriptionFn>(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
  if (set_description == nullptr) return;
  if (auto wide = to_utf16(name)) set_description(GetCurrentThread(), wide->c_str());
}

unsigned __stdcall thread_main(void* raw) {
  auto* start = static_cast<Start*>(raw);
  name_current_thread(start->name);
  start->body(start->argument);
  return 0;
}

}  // namespace

Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*), void* argument) {
  if (stack_size > 0xFFFFFFFFu) return Error{"a stack of " + std::to_string(stack_size) + " bytes is too large"};
  Start start{name, body, argument};
  // _beginthreadex rather than CreateThread, so that the C runtime sets the thread up for itself.
  KernelHandle thread{reinterpret_cast<HANDLE>(_beginthreadex(nullptr, static_cast<unsigned>(stack_size), &thread_main,
                                                              &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr))};
  if (!thread) return Error{describe_error(GetLastError())};
  if (WaitForSingleObject(thread.get(), INFINITE) != WAIT_OBJECT_0) return Error{describe_error(GetLastError())};
  return {};
}

}  // namespace virel::win32
