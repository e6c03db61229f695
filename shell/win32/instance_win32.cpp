#include "win32/instance_win32.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"VirelInstance";
// WM_COPYDATA's tag for a request of a later launch; any other is not ours.
constexpr ULONG_PTR kRequestTag = 0x7669726c;  // "virl"
// The running client's answers, as WM_COPYDATA's result; 0 is what a window that is not ours gives.
constexpr LRESULT kDone = 1;
constexpr LRESULT kForgot = 2;
// How long a later launch waits for the running client: long enough for one that is still starting
// (it holds the mutex before its window exists) or busy with a page.
constexpr std::chrono::seconds kAnswerWait{10};

}  // namespace

ProfileInstance::~ProfileInstance() {
  if (window_ != nullptr) DestroyWindow(window_);
}

Result<std::optional<InstanceReply>> ProfileInstance::claim(const std::string& name, const InstanceRequest& request,
                                                            InstanceRequested requested) {
  auto wide_name = to_utf16(name);
  if (!wide_name) return Error{"the profile's name is not valid UTF-8"};
  KernelHandle mutex{CreateMutexW(nullptr, FALSE, (L"Local\\" + *wide_name).c_str())};
  if (!mutex) return Error{"cannot create the profile's mutex: " + describe_error(GetLastError())};
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    mutex_ = std::move(mutex);
    requested_ = std::move(requested);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &ProfileInstance::procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    RegisterClassExW(&window_class);
    window_ = CreateWindowExW(0, kWindowClass, wide_name->c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
      // The profile is this process's all the same: later launches wait for it, then say so.
      std::fprintf(stderr, "virel: later launches cannot reach this client: %s\n", describe_error(GetLastError()).c_str());
      std::fflush(stderr);
    }
    return std::optional<InstanceReply>();
  }
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  HWND running = nullptr;
  while ((running = FindWindowExW(HWND_MESSAGE, nullptr, kWindowClass, wide_name->c_str())) == nullptr) {
    if (std::chrono::steady_clock::now() >= deadline) return Error{"its window cannot be found"};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  DWORD process = 0;
  GetWindowThreadProcessId(running, &process);
  // This launch was just started by the person, so it may pass the foreground on to the window it
  // brings up; the running client, in the background, could not take it itself.
  AllowSetForegroundWindow(process);
  const std::string text = instance_request_text(request);
  COPYDATASTRUCT data{kRequestTag, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
  DWORD_PTR result = 0;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerWait).count();
  if (SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                          static_cast<UINT>(wait), &result) == 0) {
    return Error{"it did not answer within " + std::to_string(kAnswerWait.count()) + " seconds"};
  }
  if (result != static_cast<DWORD_PTR>(kDone) && result != static_cast<DWORD_PTR>(kForgot)) {
    return Error{"it did not take the request"};
  }
  return std::optional<InstanceReply>(InstanceReply{.forgot = result == static_cast<DWORD_PTR>(kForgot)});
}

LRESULT CALLBACK ProfileInstance::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* created = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto* self = reinterpret_cast<ProfileInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_COPYDATA && self != nullptr) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data == nullptr || data->dwData != kRequestTag || data->cbData > kInstanceMessageLimit) return 0;
    auto request = parse_instance_request(std::string_view(static_cast<const char*>(data->lpData), data->cbData));
    if (!request) return 0;
    const InstanceReply reply = self->requested_(*request);
    return reply.forgot ? kForgot : kDone;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace virel::win32
