// A GUI executable whose entry lets an exception out, as a fault nothing catches would: the
// terminate handler of Windows executables (shell/win32/terminate_win32.cpp) reports it. Built
// twice, throwing a std::exception and (VIREL_THROW_INT) something else.
#include <stdexcept>

int main(int, char**) {
#ifdef VIREL_THROW_INT
  throw 42;
#else
  throw std::runtime_error("the window table is gone");
#endif
}
