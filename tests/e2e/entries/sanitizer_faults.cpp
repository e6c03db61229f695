// Commits the fault its argument names, for the tests of the harness that runs clients under the
// sanitizers: "overflow" reads past a heap block (AddressSanitizer), "signed" overflows a signed
// integer (UndefinedBehaviorSanitizer), "leak" loses a block and exits 0 (leak detection, which the
// clients run without). Built only with the sanitizers; in any other build these are undefined.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* fault = argc > 1 ? argv[1] : "";
  if (std::strcmp(fault, "overflow") == 0) {
    char* volatile block = static_cast<char*>(std::malloc(16));
    std::memset(block, 1, 16);
    const int past = block[16];
    std::free(block);
    return past;
  }
  if (std::strcmp(fault, "signed") == 0) {
    volatile int big = 0x7fffffff;
    const int sum = big + argc;
    return sum == 0;
  }
  if (std::strcmp(fault, "leak") == 0) {
    void* volatile lost = std::malloc(4096);
    std::memset(lost, 1, 4096);
    lost = nullptr;
    return 0;
  }
  std::fprintf(stderr, "sanitizer_faults: unknown fault \"%s\"\n", fault);
  return 2;
}
