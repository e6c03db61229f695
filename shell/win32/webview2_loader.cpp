#include "win32/webview2_loader.h"

#include <filesystem>
#include <string>

#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

Result<std::filesystem::path> executable_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return Error{"cannot find the executable's folder: " + describe_error(GetLastError())};
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

Result<CreateEnvironmentEntry> load_webview2_loader() {
  static HMODULE loader = nullptr;  // loaded once, never freed: the engine calls back into it
  if (loader == nullptr) {
    auto executable = executable_path();
    if (!executable) return executable.error();
    const std::filesystem::path file = executable->parent_path() / kLoaderFile;
    loader = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader == nullptr) {
      return Error{"cannot load the WebView2 loader " + to_utf8(file.wstring()) + ": " + describe_error(GetLastError())};
    }
  }
  auto entry = reinterpret_cast<CreateEnvironmentEntry>(reinterpret_cast<void*>(GetProcAddress(loader, kLoaderEntry)));
  if (entry == nullptr) {
    return Error{std::string("the WebView2 loader has no ") + kLoaderEntry + ": " + describe_error(GetLastError())};
  }
  return entry;
}

}  // namespace virel::win32
