// Threads with a fixed stack size: std::thread cannot set one, so this uses pthreads directly.
#include <pthread.h>

#include <cstring>
#include <string>

#include "gtk/system_linux.h"

namespace virel::gtk {
namespace {

std::string describe(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

struct Start {
  const char* name;
  void (*body)(void*);
  void* argument;
};

void* thread_main(void* raw) {
  auto* start = static_cast<Start*>(raw);
  pthread_setname_np(pthread_self(), start->name);  // names longer than 15 bytes are refused
  start->body(start->argument);
  return nullptr;
}

}  // namespace

Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*), void* argument) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return Error{describe(error)};
  int error = pthread_attr_setstacksize(&attributes, stack_size);
  Start start{name, body, argument};
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attributes, &thread_main, &start);
  pthread_attr_destroy(&attributes);
  if (error != 0) return Error{describe(error)};
  if (int join_error = pthread_join(thread, nullptr); join_error != 0) return Error{describe(join_error)};
  return {};
}

}  // namespace virel::gtk
