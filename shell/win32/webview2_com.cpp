/*
 * Carries strings across the COM boundary, where the receiver frees them with CoTaskMemFree.
 */
#include "win32/webview2_com.h"

#include <cstring>

#include "win32/text_win32.h"

namespace virel::win32 {

std::string take_co_string(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = to_utf8(text);
  CoTaskMemFree(text);
  return utf8;
}

HRESULT co_string(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // Counts the terminator too: "ab" takes 6 bytes with Windows' two-byte wchar_t.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

}  // namespace virel::win32
