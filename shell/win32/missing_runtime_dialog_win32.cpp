/*
 * Builds the text of the missing-runtime error and shows it in a task dialog whose link opens the
 * download page in the person's browser. The dialog function is looked up in comctl32.dll at run
 * time, so a system library without it gives a returned error. The dialog blocks until it is
 * dismissed, and its callback handles clicks on the link meanwhile.
 */
#include "win32/missing_runtime_dialog_win32.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include "win32/handle_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  // The only link is our own download page; opening it keeps the dialog up (S_OK).
  if (notification == TDN_HYPERLINK_CLICKED) {
    // For a link click, lparam points to the text of the anchor's href, which is the address to
    // open.
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
  }
  // S_OK also answers the button notification, where any other value would keep the dialog from
  // closing.
  return S_OK;
}

}  // namespace

std::wstring missing_runtime_content() {
  // The address is both target and visible text, so it can still be copied by hand if no browser
  // opens.
  const std::wstring link = std::wstring(L"<A href=\"") + kRuntimeDownloadPage + L"\">" + kRuntimeDownloadPage + L"</A>";
  return L"Could not find the WebView2 Runtime.\n"
         L"\n"
         L"Make sure it is installed or download it from " + link + L"\n"
         L"\n"
         L"You may have it installed on another user account, but it is not available for this one.\n";
}

Result<void> show_missing_runtime_dialog() {
  // The manifest's Common Controls 6 dependency makes this load version 6, the one with task dialogs.
  LibraryHandle comctl32{LoadLibraryW(L"comctl32.dll")};
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  const auto task_dialog = system_function<TaskDialogIndirectFn>(comctl32.get(), "TaskDialogIndirect");
  if (task_dialog == nullptr) {
    return Error{"TaskDialogIndirect is missing: Common Controls 6 (comctl32.dll) is not loaded; the executable's "
                 "manifest must name the Microsoft.Windows.Common-Controls 6.0.0.0 dependency"};
  }
  // The configuration keeps only a pointer to this text, so the string must outlive the call that
  // shows the dialog.
  const std::wstring content = missing_runtime_content();
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;  // Esc and the close box too
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = &on_dialog_event;
  if (const HRESULT shown = task_dialog(&config, nullptr, nullptr, nullptr); FAILED(shown)) {
    return Error{"the task dialog failed: " + describe_hresult(shown)};
  }
  return {};
}

}  // namespace virel::win32
