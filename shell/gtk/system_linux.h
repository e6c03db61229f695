// The Linux system calls the shell needs beyond the toolkit: a thread with a fixed stack size and
// the kernel's random source. They need no toolkit, so the unit tests use them as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/base/result.h"

namespace virel::gtk {

// Starts a pthread with exactly `stack_size` bytes of stack, named `name` (at most 15 bytes are
// kept), runs `body(argument)` on it and joins it. The error names the system's error number.
Result<void> run_on_thread_and_join(const char* name, std::size_t stack_size, void (*body)(void*), void* argument);

// 16 bytes from getrandom(2).
Result<std::array<std::uint8_t, 16>> random_key();

}  // namespace virel::gtk
