// The dialog shown when no WebView2 runtime is available: an error task dialog, without owner, whose
// link opens the runtime's download page and leaves the dialog open.
#pragma once

#include <string>

#include "core/base/result.h"

namespace virel::win32 {

inline constexpr const wchar_t* kRuntimeDownloadPage = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The dialog's content, with the download link in the task dialog's anchor markup.
std::wstring missing_runtime_content();

// Shows the dialog modally on the calling thread and returns once it is dismissed. The error says
// why it could not be shown; TaskDialogIndirect exists only in Common Controls 6, which the
// executable's manifest asks for.
Result<void> show_missing_runtime_dialog();

}  // namespace virel::win32
