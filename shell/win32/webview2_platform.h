// The seam between the Win32 backend and the WebView2 adapter: the backend has made the hidden
// window and the data folder; this loads the engine's loader and starts the web view in it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "core/window/shell.h"
#include "core/window/shell_platform.h"
#include "win32/window_win32.h"

namespace virel::win32 {

// A failure after this returned (the engine builds asynchronously) is the shell's failed setup
// (Shell::setup_failed()), as one before it is.
Result<std::unique_ptr<NativeWindow>> create_webview2_window(ShellWindow& window, std::unique_ptr<Win32Window> native,
                                                             const EngineSetup& engine, const WindowSetup& setup,
                                                             const std::optional<std::filesystem::path>& data_folder);

}  // namespace virel::win32
