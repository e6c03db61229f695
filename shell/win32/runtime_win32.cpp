/*
 * Finds a runtime's version in two independent ways: from text in the registry, or from the
 * version resource of an executable in a given folder. Both put the result through the same test
 * for a usable version and return UTF-8 text. A missing key, a value of the wrong type and a
 * failed call all come back as nothing, so the caller cannot tell them apart.
 */
#include "win32/runtime_win32.h"

#include <windows.h>

#include <vector>

#include "win32/handle_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

bool is_version(const std::wstring& version) { return !version.empty() && version != L"0.0.0.0"; }

std::optional<std::wstring> registered_version(HKEY root, REGSAM view) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(root, kRuntimeClientKey, 0, KEY_QUERY_VALUE | view, &raw) != ERROR_SUCCESS) return std::nullopt;
  const RegistryKey key{raw};
  DWORD type = 0;
  DWORD bytes = 0;
  // Without a buffer this call only reports the type and the size in bytes, which the allocation
  // below needs.
  if (RegQueryValueExW(key.get(), L"pv", nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
    return std::nullopt;
  }
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');  // the stored text may lack its terminator
  if (RegQueryValueExW(key.get(), L"pv", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring version(buffer.data());
  if (!is_version(version)) return std::nullopt;
  return version;
}

}  // namespace

std::optional<std::string> installed_runtime_version() {
  struct Place {
    HKEY root;
    REGSAM view;
  };
  // A 32-bit installer registers under the 32-bit view (WOW6432Node), a 64-bit one under the other.
  for (const Place place : {Place{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, Place{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
                            Place{HKEY_CURRENT_USER, 0}}) {
    // The first place with a usable version wins, even if a later one holds a higher version.
    if (auto version = registered_version(place.root, place.view)) return to_utf8(*version);
  }
  return std::nullopt;
}

std::optional<std::string> fixed_runtime_version(const std::filesystem::path& folder) {
  const std::wstring executable = (folder / L"msedgewebview2.exe").wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<std::uint8_t> data(size);
  if (!GetFileVersionInfoW(executable.c_str(), 0, size, data.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root block is not copied: `fixed` points into `data`, which must outlive its use.
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) {
    return std::nullopt;
  }
  // Each DWORD packs two 16-bit parts, the high one first: 0x00780000 and 0x08A2005B give
  // 120.0.2210.91.
  const std::wstring version = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                               std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                               std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
                               std::to_wstring(LOWORD(fixed->dwFileVersionLS));
  if (!is_version(version)) return std::nullopt;
  return to_utf8(version);
}

}  // namespace virel::win32
