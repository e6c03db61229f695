// The process entry of a Windows GUI executable. It takes no arguments: the application's portable
// entry (its main(), compiled under the name below by cmake/Windows.cmake) does the rest.
#include <windows.h>

#include <stdlib.h>

int virel_application_main();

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
  return virel_application_main();
}
