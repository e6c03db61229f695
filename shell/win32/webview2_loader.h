// The engine's loader, WebView2Loader.dll, shipped beside virel.exe and loaded at run time. Its
// entries create the engine's environment and say which runtime that would start: the shell asks
// it, not the registry, whether a runtime is there, because the loader alone applies all of its
// rules (the runtime's files, WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, the policies, the other channels).
// A missing loader is a broken installation, reported as such.
//
//   auto version = available_runtime_version();   // "120.0.2210.91"; none: the dialog is shown
#pragma once

#include <optional>
#include <string>

#include "core/base/result.h"
#include "win32/webview2_com.h"

namespace virel::win32 {

using CreateEnvironmentEntry = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                           ICoreWebView2EnvironmentOptions* options,
                                                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using VersionQueryEntry = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

inline constexpr const wchar_t* kLoaderFile = L"WebView2Loader.dll";
inline constexpr const char* kLoaderEntry = "CreateCoreWebView2EnvironmentWithOptions";
inline constexpr const char* kVersionQueryEntry = "GetAvailableCoreWebView2BrowserVersionString";

// The loader's entry, from the DLL in the executable's folder (never from the search path). The
// DLL stays loaded for the life of the process.
Result<CreateEnvironmentEntry> load_webview2_loader();

// The version of the runtime that an environment would be created on (with no browser folder of its
// own, as the shell creates it), as the loader answers; none when the loader finds none.
Result<std::optional<std::string>> available_runtime_version();

}  // namespace virel::win32
