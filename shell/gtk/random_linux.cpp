/*
 * Fills a 16-byte key from the kernel's random generator, returning it whole or an error.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "gtk/system_linux.h"

namespace virel::gtk {

Result<std::array<std::uint8_t, 16>> random_key() {
  std::array<std::uint8_t, 16> key{};
  std::size_t filled = 0;
  while (filled < key.size()) {
    // With flags 0 this waits until the generator is seeded; after 10 bytes, the next call asks
    // for 6.
    const ssize_t got = getrandom(key.data() + filled, key.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("cannot read the system's random source: ") + std::strerror(errno)};
    }
    filled += static_cast<std::size_t>(got);
  }
  return key;
}

}  // namespace virel::gtk
