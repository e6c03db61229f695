#include "win32/language_win32.h"

#include <windows.h>

#include <string>
#include <vector>

#include "win32/text_win32.h"

namespace virel::win32 {

// The user's display languages, most preferred first, as BCP 47 tags ("zh-CN").
Language desktop_language() {
  ULONG count = 0;
  ULONG size = 0;
  std::vector<std::string> names;
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
    std::wstring list(size, L'\0');
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, list.data(), &size)) {
      for (const wchar_t* name = list.c_str(); *name != L'\0'; name += wcslen(name) + 1) names.push_back(to_utf8(name));
    }
  }
  return page_language(names);
}

}  // namespace virel::win32
