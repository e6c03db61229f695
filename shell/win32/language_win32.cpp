/*
 * Reads the user's interface languages from Windows in order of preference and lets the core's
 * page_language() choose among them; a failed query yields an empty list.
 */
#include "win32/language_win32.h"

#include <windows.h>

#include <string>
#include <vector>

#include "win32/platform_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {

std::vector<std::string> Win32Platform::preferred_languages() const {
  ULONG count = 0;
  ULONG length = 0;
  std::vector<std::string> names;
  // The first call only measures, in characters: "zh-CN" and "en-US" need 13, five and a null each
  // plus the closing null.
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &length) && length > 0) {
    std::wstring buffer(length, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &length)) {
      // A list of names, each ended by a null, the list by another.
      for (const wchar_t* name = buffer.c_str(); *name != L'\0'; name += wcslen(name) + 1) names.push_back(to_utf8(name));
    }
  }
  return names;
}

Language desktop_language() {
  const std::vector<std::string> names = native_platform().preferred_languages();
  return page_language(names);
}

}  // namespace virel::win32
