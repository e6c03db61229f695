/*
 * Finds the loader DLL through the running executable's own path and looks up its exports by name.
 * Both public functions go through one template, which loads the DLL on first use and casts the
 * export to the requested function type, so name and type must match.
 */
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
    // A path that does not fit is cut and the returned length equals the buffer size, so only a
    // smaller length means a whole path; otherwise 260 characters become 520 and the call is
    // repeated.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);
  }
}

template <class Entry>
Result<Entry> loader_entry(const char* name) {
  // Each instantiation has its own handle, so a second entry type loads the DLL again, which only
  // adds a reference.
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
  auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(loader, name)));
  if (entry == nullptr) return Error{std::string("the WebView2 loader has no ") + name + ": " + describe_error(GetLastError())};
  return entry;
}

}  // namespace

Result<CreateEnvironmentEntry> load_webview2_loader() { return loader_entry<CreateEnvironmentEntry>(kLoaderEntry); }

Result<std::optional<std::string>> available_runtime_version() {
  auto query = loader_entry<VersionQueryEntry>(kVersionQueryEntry);
  if (!query) return query.error();
  LPWSTR version = nullptr;
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when there is none (WebView2.idl); any failure means
  // that no environment could be created either.
  const HRESULT found = (*query)(nullptr, &version);
  std::string text = take_co_string(version);
  // A loader that could not be used was already returned as an Error above.
  if (FAILED(found) || text.empty()) return std::optional<std::string>();
  return std::optional(std::move(text));
}

}  // namespace virel::win32
