// The Windows system calls the shell needs beyond windows: a thread with a fixed stack size and the
// system's random source. They need no window, so the Windows unit tests use them as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/base/result.h"

namespace virel::win32 {

// Starts a thread whose stack reserve is exactly `stack_size` bytes, named `name` where the system
// can name threads, runs `body(argument)` on it and waits for it. The error is the system's text.
Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*), void* argument);

// 16 bytes from the system's preferred random generator (BCryptGenRandom).
Result<std::array<std::uint8_t, 16>> random_key();

}  // namespace virel::win32
