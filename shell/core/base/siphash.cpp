/*
 * Computes SipHash over a byte sequence under a 128-bit key passed as two halves. The 64-bit and
 * 128-bit forms share one path: the key seeds a SipState, compress() absorbs the message, and the
 * finalisation rounds run before the four words are folded into the result. They mix in different
 * constants, so the 64-bit hash is not simply half of the 128-bit one.
 */
#include "core/base/siphash.h"

#include <bit>

namespace virel {
namespace {

// The state of one SipHash computation: v0..v3 after the key has been mixed in.
struct SipState {
  std::uint64_t v0, v1, v2, v3;

  SipState(std::uint64_t k0, std::uint64_t k1)
      : v0(k0 ^ 0x736f6d6570736575ULL),
        v1(k1 ^ 0x646f72616e646f6dULL),
        v2(k0 ^ 0x6c7967656e657261ULL),
        v3(k1 ^ 0x7465646279746573ULL) {}

  // Additions wrap modulo 2^64 by design. The statements depend on their order: v0 and v1 mix, v2
  // and v3 mix, then the pairs cross over using the values just updated.
  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void rounds(int count) {
    for (int i = 0; i < count; ++i) round();
  }

  std::uint64_t folded() const { return v0 ^ v1 ^ v2 ^ v3; }
};

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  // Starts at the highest byte so that p[0] ends up lowest on a machine of any byte order. Exactly
  // eight bytes must be readable at p.
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Absorbs the message: every whole 8-byte block, then the last block holding the remaining bytes
// and the message length modulo 256 in its top byte.
void compress(SipState& s, int rounds, std::span<const std::uint8_t> bytes) {
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = load_le64(bytes.data() + i);
    s.v3 ^= m;
    s.rounds(rounds);
    s.v0 ^= m;
  }
  // The shift drops all but the low eight bits of the length. At most seven bytes remain, so they
  // never reach the top byte: 15 bytes give one whole block, then seven bytes under 0x0F. A
  // message of 16 bytes, or an empty one, still gets this block.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
  for (std::size_t i = whole; i < bytes.size(); ++i) last |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i - whole));
  s.v3 ^= last;
  s.rounds(rounds);
  s.v0 ^= last;
}

}  // namespace

template <int C, int D>
std::uint64_t siphash64(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  SipState s(k0, k1);
  compress(s, C, bytes);
  s.v2 ^= 0xff;
  s.rounds(D);
  return s.folded();
}

template <int C, int D>
SipHash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  SipState s(k0, k1);
  s.v1 ^= 0xee;
  compress(s, C, bytes);
  s.v2 ^= 0xee;
  s.rounds(D);
  SipHash128 out;
  out.h1 = s.folded();
  // The second half continues from the state that produced h1, so h1 must be folded before this
  // line changes v1.
  s.v1 ^= 0xdd;
  s.rounds(D);
  out.h2 = s.folded();
  return out;
}

// The template bodies are visible only in this source file, so a caller can link only against the
// round counts instantiated here.
template std::uint64_t siphash64<1, 3>(std::uint64_t, std::uint64_t, std::span<const std::uint8_t>);
template std::uint64_t siphash64<2, 4>(std::uint64_t, std::uint64_t, std::span<const std::uint8_t>);
template SipHash128 siphash128<1, 3>(std::uint64_t, std::uint64_t, std::span<const std::uint8_t>);
template SipHash128 siphash128<2, 4>(std::uint64_t, std::uint64_t, std::span<const std::uint8_t>);

SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return siphash128<1, 3>(
      k0, k1, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace virel
