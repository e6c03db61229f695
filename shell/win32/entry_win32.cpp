// The process entry of a Windows GUI executable. It hands the command line, as UTF-8, to the
// application's portable entry (its main(), compiled under the name below by cmake/Windows.cmake),
// which does the rest.
#include <windows.h>

#include <shellapi.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "win32/text_win32.h"

int virel_application_main(int argc, char** argv);

namespace {

// A fatal failure ends the process with its message on standard error, never with a system dialog
// that would wait for a user who may not be there.
void no_crash_dialogs() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  _set_error_mode(_OUT_TO_STDERR);  // the C runtime's own fatal messages (abort()) too
}

}  // namespace

extern "C" int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  no_crash_dialogs();
  // The arguments as the application reads them everywhere: UTF-8, the program first.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; wide != nullptr && i < count; ++i) arguments.push_back(virel::win32::to_utf8(wide[i]));
  if (wide != nullptr) LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return virel_application_main(static_cast<int>(arguments.size()), argv.data());
}
