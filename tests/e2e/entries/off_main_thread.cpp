// Runs the shell with the real backend on a thread other than the main one and prints how it
// failed: the event loop may only be created on the process's main thread.
#include <cstdio>
#include <thread>
#include <variant>

#include "core/window/shell.h"
#include "plugins/builtin_plugins.h"

int main(int, char**) {
  virel::RunOutcome outcome;
  std::thread other([&] {
    outcome = virel::run_shell(virel::Builder::with_defaults(), virel::ApplicationContext{}, virel::native_platform(),
                               &virel::builtin_plugins);
  });
  other.join();
  if (const auto* failure = std::get_if<virel::BuildFailure>(&outcome)) {
    std::printf("%s\n", failure->message.c_str());
    return 0;
  }
  return 1;
}
