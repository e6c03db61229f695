/*
 * Loads the loader's entry first, then passes it with the setup and a failure callback to
 * WebView2Window, adding the same prefix to errors from either step.
 */
#include "win32/webview2_platform.h"

#include "win32/webview2_loader.h"
#include "win32/webview2_window.h"

namespace virel::win32 {

Result<std::unique_ptr<NativeWindow>> create_webview2_window(ShellWindow& window, std::unique_ptr<Win32Window> native,
                                                             const EngineSetup& engine, const WindowSetup& setup,
                                                             const std::optional<std::filesystem::path>& data_folder) {
  auto entry = load_webview2_loader();
  if (!entry) return Error{"cannot create the web view: " + entry.error().message};
  // Captures the shell and not the window or any local, since it may be called after this function
  // has returned; the shell must outlive it.
  auto failed = [&shell = window.shell()](const std::string& message) {
    shell.setup_failed("cannot create the web view: " + message);
  };
  auto made = WebView2Window::create(window, std::move(native), WebView2Setup{engine, setup, data_folder, *entry, failed});
  if (!made) return Error{"cannot create the web view: " + made.error().message};
  return std::unique_ptr<NativeWindow>(std::move(*made));
}

}  // namespace virel::win32
