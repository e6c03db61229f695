#include "win32/platform_win32.h"

#include <windows.h>
#include <knownfolders.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>

#include "core/startup/data_folder.h"
#include "core/startup/fixed_runtime.h"
#include "win32/dpi_win32.h"
#include "win32/icon_win32.h"
#include "win32/later_win32.h"
#include "win32/missing_runtime_dialog_win32.h"
#include "win32/signals_win32.h"
#include "win32/system_win32.h"
#include "win32/text_win32.h"
#include "win32/webview2_loader.h"
#include "win32/webview2_platform.h"
#include "win32/window_win32.h"

namespace virel {

ShellPlatform& native_platform() {
  static win32::Win32Platform platform;
  return platform;
}

}  // namespace virel

namespace virel::win32 {
namespace {

// Static initialisation runs on the process's first thread, before the entry.
const DWORD main_thread_id = GetCurrentThreadId();

std::optional<std::filesystem::path> executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    if (path.size() >= 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
}

// The fixed-runtime install mode points the engine's loader at a runtime shipped beside the
// executable; every other mode leaves the environment alone.
Result<std::optional<std::filesystem::path>> apply_fixed_runtime(const WebEngineInstallMode& mode) {
  if (mode.kind != WebEngineInstallMode::Kind::fixed_runtime) return std::optional<std::filesystem::path>();
  const std::optional<std::filesystem::path> folder = fixed_runtime_folder(mode, executable_folder());
  if (!folder) return std::optional<std::filesystem::path>();
  if (!SetEnvironmentVariableW(to_utf16(kFixedRuntimeVariable)->c_str(), folder->wstring().c_str())) {
    return Error{std::string("cannot set ") + kFixedRuntimeVariable + " to " + to_utf8(folder->wstring()) + ": " +
                 describe_error(GetLastError())};
  }
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> local_app_data_folder() {
  wchar_t* path = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::filesystem::path> folder;
  if (SUCCEEDED(found) && path != nullptr) folder = std::filesystem::path(path);
  CoTaskMemFree(path);
  return folder;
}

Result<void> ensure_folder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    return Error{"cannot create the web engine's data folder " + to_utf8(folder.wstring()) + ": " +
                 (error ? describe_error(static_cast<DWORD>(error.value())) : std::string("not a folder"))};
  }
  return {};
}

Result<void> Win32Platform::run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*),
                                                   void* argument) {
  return win32::run_on_thread_and_join(name, stack_size, body, argument);
}

// The system loads the executable's own icon group at the standard icon size; the group's bytes
// that the build also carries are not needed here.
std::optional<Image> Win32Platform::default_window_icon(std::span<const std::uint8_t>) {
  return win32::default_window_icon(GetModuleHandleW(nullptr), system_icon_size());
}

// WebView2 lets the host answer requests for a reserved http host: http://virel.localhost.
AssetOriginForm Win32Platform::asset_origin_form() const { return AssetOriginForm::http_host; }

Result<std::array<std::uint8_t, 16>> Win32Platform::random_key() { return win32::random_key(); }

Result<void> Win32Platform::create_event_loop(const EngineSetup& setup) {
  if (GetCurrentThreadId() != main_thread_id) return Error{"the event loop must be created on the main thread"};
  auto fixed_folder = apply_fixed_runtime(setup.install_mode);
  if (!fixed_folder) return fixed_folder.error();
  static const bool dpi_aware = (make_process_dpi_aware(), true);  // once per process
  (void)dpi_aware;
  // The engine's objects, the system's dialogs and drag and drop expect the window thread to be a
  // single-threaded COM apartment with OLE; it stays one for the life of the process.
  static const HRESULT ole = OleInitialize(nullptr);
  if (FAILED(ole)) return Error{"cannot make the main thread a COM apartment: " + describe_hresult(ole)};
  setup_.emplace(setup);
  end_on_signals(setup.close_all_windows);
  if (setup.default_icon != nullptr && *setup.default_icon) default_icon_ = icon_from_image(**setup.default_icon);
  return {};
}

// The mutex and the message window are the system's, not files: claiming writes nothing.
Result<std::optional<InstanceReply>> Win32Platform::claim_instance(const std::string& name, const std::string&,
                                                                   InstanceRequest request, InstanceRequested requested) {
  return instance_.claim(name, request, std::move(requested));
}

Result<std::unique_ptr<NativeWindow>> Win32Platform::create_window(ShellWindow& window, const WindowSetup& setup) {
  if (!runtime_version_) {
    // The loader says whether a runtime is there (webview2_loader.h); a fixed runtime's folder is
    // in its environment by now.
    auto found = available_runtime_version();
    if (!found) return Error{"cannot create the web view: " + found.error().message};
    if (!*found) {
      const Result<void> shown = show_missing_runtime_dialog();
      std::string message = "cannot create the web view: no WebView2 runtime is installed";
      if (!shown) message += " (the missing-runtime dialog could not be shown: " + shown.error().message + ")";
      return Error{message};
    }
    runtime_version_ = std::move(*found);
  }
  auto folder = web_engine_data_folder(setup.record, local_app_data_folder(), setup_->identifier);
  if (folder) {
    if (auto created = ensure_folder(*folder); !created) return created.error();
  }
  auto native = Win32Window::create(setup.record, &window, default_icon_.get());
  if (!native) return native.error();
  return create_webview2_window(window, std::move(*native), *setup_, setup, folder);
}

// The system's open action: the default browser for http and https, the scheme's registered
// application otherwise. Addresses whose scheme is one letter are refused here: the system would
// read them as a path on that drive and run what is there.
void Win32Platform::open_outside(const std::string& address) {
  const Result<Url> url = Url::parse(address);
  if (!url || url->scheme.size() < 2) {
    std::fprintf(stderr, "virel: %s is not opened: it names a drive, not an address\n", address.c_str());
    std::fflush(stderr);
    return;
  }
  auto wide = to_utf16(address);
  if (!wide) return;
  run_later([address, wide = std::move(*wide)] {
    // The open action may run shell extensions, which need COM on the calling thread.
    const bool uninitialize = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    const auto launched = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (uninitialize) CoUninitialize();
    // ShellExecute reports success with a value above 32.
    if (launched <= 32) {
      std::fprintf(stderr, "virel: cannot open %s: the system has no application for it (%lld)\n", address.c_str(),
                   static_cast<long long>(launched));
      std::fflush(stderr);
    }
  });
}

int Win32Platform::run_event_loop() {
  if (quit_requested_) return exit_code_;
  loop_running_ = true;
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  loop_running_ = false;
  loop_ended();
  return exit_code_;
}

void Win32Platform::quit_event_loop(int code) {
  exit_code_ = code;
  if (loop_running_) {
    PostQuitMessage(code);
  } else {
    quit_requested_ = true;
  }
}

}  // namespace virel::win32
