/*
 * Converts text between UTF-8 and UTF-16 with one call to measure and a second to fill, and words
 * system error codes as UTF-8. Both describe functions get their wording from system_text(), which
 * ends in to_utf8(), and add the code themselves. win32_mnemonic() rewrites the markers first and
 * converts last.
 */
#include "win32/text_win32.h"

#include <cstdio>

namespace virel::win32 {

Result<std::wstring> to_utf16(std::string_view utf8) {
  // MultiByteToWideChar fails on a length of zero, so without this an empty text would be refused
  // as invalid.
  if (utf8.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                       nullptr, 0);
  if (size <= 0) return Error{"the text is not valid UTF-8"};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string to_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(), size, nullptr,
                        nullptr);
  }
  return narrow;
}

namespace {

std::string system_text(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? std::wstring_view(text, length) : std::wstring_view());
  // The message now has its own copy; a failed lookup leaves the pointer null, which LocalFree
  // accepts.
  LocalFree(text);
  // System messages usually end in a line break, which would separate the text from the code
  // appended after it.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return to_utf8(message);
}

}  // namespace

std::string describe_error(DWORD code) {
  std::string text = system_text(code);
  if (text.empty()) text = "unknown error";
  return text + " (os error " + std::to_string(code) + ")";
}

std::string describe_hresult(HRESULT code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  std::string text = system_text(static_cast<DWORD>(code));
  // The code appears either way: after the text as "(0x80004005)", or alone as "HRESULT
  // 0x80004005".
  return text.empty() ? std::string("HRESULT ") + hex : text + " (" + hex + ")";
}

std::wstring win32_mnemonic(std::string_view label) {
  std::string converted;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      converted += "&&";
    } else if (label[i] == '_' && i + 1 < label.size() && label[i + 1] == '_') {
      converted += '_';
      // Skips the pair's second underscore, so that "a__b_c" becomes "a_b&c".
      ++i;
    } else if (label[i] == '_') {
      converted += '&';
    } else {
      converted += label[i];
    }
  }
  auto wide = to_utf16(converted);
  // A label that is not valid UTF-8 comes out empty.
  return wide ? *wide : std::wstring();
}

}  // namespace virel::win32
