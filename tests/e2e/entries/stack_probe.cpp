// Prints the stack size and the name of the thread on which the real start-up sequence builds the
// application context.
#include <pthread.h>

#include <cstdio>

#include "client.h"
#include "core/startup/startup.h"

int main(int, char**) {
  auto context = virel::build_context_on_thread(virel::native_platform(), [] {
    pthread_attr_t attributes;
    std::size_t stack_size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &stack_size);
      pthread_attr_destroy(&attributes);
    }
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::printf("%zu %s\n", stack_size, name);
    return virel::ApplicationContext{};
  });
  return context ? 0 : 1;
}
