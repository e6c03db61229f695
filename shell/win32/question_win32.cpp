#include "win32/question_win32.h"

#include <commctrl.h>

#include "win32/handle_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

constexpr int kSafe = 100;
constexpr int kOther = 101;

}  // namespace

Result<QuestionAnswer> ask(HWND owner, const std::string& title, const std::string& message, const std::string& safe,
                           const std::string& other) {
  // The manifest's Common Controls 6 dependency makes this load version 6, the one with task dialogs.
  LibraryHandle comctl32{LoadLibraryW(L"comctl32.dll")};
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  const auto task_dialog = system_function<TaskDialogIndirectFn>(comctl32.get(), "TaskDialogIndirect");
  if (task_dialog == nullptr) return Error{"TaskDialogIndirect is missing: Common Controls 6 is not loaded"};
  auto wide_title = to_utf16(title);
  auto wide_message = to_utf16(message);
  if (!wide_title || !wide_message) return Error{"the question is not valid UTF-8"};
  const std::wstring safe_label = win32_mnemonic(safe);
  const std::wstring other_label = win32_mnemonic(other);
  const TASKDIALOG_BUTTON buttons[] = {{kOther, other_label.c_str()}, {kSafe, safe_label.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = wide_title->c_str();
  config.pszMainIcon = TD_INFORMATION_ICON;
  config.pszMainInstruction = wide_message->c_str();
  config.cButtons = 2;
  config.pButtons = buttons;
  config.nDefaultButton = kSafe;
  int pressed = 0;
  if (const HRESULT shown = task_dialog(&config, &pressed, nullptr, nullptr); FAILED(shown)) {
    return Error{"the question cannot be shown: " + describe_hresult(shown)};
  }
  if (pressed == kSafe) return QuestionAnswer::safe;
  if (pressed == kOther) return QuestionAnswer::other;
  return QuestionAnswer::none;
}

}  // namespace virel::win32
