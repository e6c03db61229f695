// Stands in for the default browser and for a scheme's handler in the new-window tests: the test
// registers it in the prefix as the application that opens http, https and a scheme of its own, and
// it appends the address it was asked to open, as UTF-8, to the file named by VIREL_TEST_OPENED_LOG.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  wchar_t log[MAX_PATH] = {};
  if (arguments == nullptr || count < 2 || GetEnvironmentVariableW(L"VIREL_TEST_OPENED_LOG", log, MAX_PATH) == 0) {
    return 1;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, arguments[1], -1, nullptr, 0, nullptr, nullptr);
  std::string address(size > 0 ? size - 1 : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, arguments[1], -1, address.data(), size, nullptr, nullptr);
  LocalFree(arguments);
  FILE* out = _wfopen(log, L"ab");
  if (out == nullptr) return 1;
  std::fprintf(out, "%s\n", address.c_str());
  std::fclose(out);
  return 0;
}
