/*
 * Fills a 16-byte key from the random generator Windows prefers, so no algorithm handle is opened
 * or closed; a negative status becomes an Error, not a key.
 */
#include <windows.h>
#include <bcrypt.h>

#include "win32/system_win32.h"
#include "win32/text_win32.h"

namespace virel::win32 {

Result<std::array<std::uint8_t, 16>> random_key() {
  std::array<std::uint8_t, 16> key{};
  const NTSTATUS status = BCryptGenRandom(nullptr, key.data(), static_cast<ULONG>(key.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    return Error{"cannot read the system's random source: " + describe_hresult(HRESULT_FROM_NT(status))};
  }
  return key;
}

}  // namespace virel::win32
