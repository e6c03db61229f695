// The engine's loader, WebView2Loader.dll, shipped beside virel.exe and loaded at run time: its one
// entry creates the engine's environment. The runtime query of the backend has run before, so a
// missing loader is a broken installation, reported as such.
#pragma once

#include "core/base/result.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

using CreateEnvironmentEntry = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                           ICoreWebView2EnvironmentOptions* options,
                                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

inline constexpr const wchar_t* kLoaderFile = L"WebView2Loader.dll";
inline constexpr const char* kLoaderEntry = "CreateCoreWebView2EnvironmentWithOptions";

// The loader's entry, from the DLL in the executable's folder (never from the search path). The
// DLL stays loaded for the life of the process.
Result<CreateEnvironmentEntry> load_webview2_loader();

}  // namespace virel::win32
