// What a Windows executable does when an exception leaves it: one line on standard error with the
// exception's message, then abort(), as the C++ runtime's default handler does, but without its
// demangler (about 45 KB of the statically linked runtime) to spell out the exception's type.
//
// This is the runtime's default handler itself (declared in <exception>), not one installed with
// std::set_terminate at start: the runtime refers to its default handler by name (and restores it
// on std::set_terminate(nullptr)), so only a definition of that name keeps the linker from taking
// the runtime's, and with it the demangler. cmake/Windows.cmake compiles this file into every GUI
// executable itself, not into a library: an object of the executable is always linked, so its
// definition is there before the runtime library is searched.
#include <cstdio>
#include <cstdlib>
#include <exception>

void __gnu_cxx::__verbose_terminate_handler() {
  static bool terminating = false;  // a message that throws comes back here
  if (!terminating) {
    terminating = true;
    if (const std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "terminate called after an uncaught exception: %s\n", error.what());
      } catch (...) {
        std::fputs("terminate called after an uncaught exception that is not a std::exception\n", stderr);
      }
    } else {
      std::fputs("terminate called without an active exception\n", stderr);
    }
    std::fflush(stderr);
  }
  std::abort();
}
