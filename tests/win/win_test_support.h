// Helpers of the Windows tests: the Windows form of a build path, reading a file, an open popup menu.
#pragma once

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace virel::win32::test {

// The WebView2 runtime's client key under SOFTWARE\Microsoft\EdgeUpdate\Clients, where its
// installer registers the version ("pv") and the folder ("location") of the runtime: the stand-in's
// loader reads it, the tests write it.
inline constexpr const wchar_t* kRuntimeClientKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A path as the build wrote it ("/work/build/app/virel.exe"), made absolute on the current drive,
// which under wine is the one that maps the build machine's root.
inline std::wstring windows_path(const std::string& build_path) {
  const std::wstring wide(build_path.begin(), build_path.end());
  std::wstring full(MAX_PATH * 4, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  full.resize(length);
  return full;
}

// Bytes as lower-case hexadecimal: how the stand-in runtime logs a response's body.
inline std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::vector<std::uint8_t> read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The popup menu window that is open on the desktop (menus are of class "#32768"), if any.
inline HWND visible_popup_menu() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) != L"#32768" || !IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace virel::win32::test
