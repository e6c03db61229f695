#include "win32/webview2_platform.h"

#include <cstdio>

#include "win32/webview2_loader.h"
#include "win32/webview2_window.h"

namespace virel::win32 {

Result<std::unique_ptr<NativeWindow>> create_webview2_window(ShellWindow& window, std::unique_ptr<Win32Window> native,
                                                             const EngineSetup& engine, const WindowSetup& setup,
                                                             const std::optional<std::filesystem::path>& data_folder,
                                                             ShellPlatform& platform) {
  auto entry = load_webview2_loader();
  if (!entry) return Error{"cannot create the web view: " + entry.error().message};
  auto failed = [&platform](const std::string& message) {
    std::fprintf(stderr, "Failed to setup app: cannot create the web view: %s\n", message.c_str());
    std::fflush(stderr);
    platform.quit_event_loop(101);
  };
  auto made = WebView2Window::create(window, std::move(native), WebView2Setup{engine, setup, data_folder, *entry, failed});
  if (!made) return Error{"cannot create the web view: " + made.error().message};
  return std::unique_ptr<NativeWindow>(std::move(*made));
}

}  // namespace virel::win32
