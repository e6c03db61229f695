// SipHash: the keyed hash of the asset table's lookup.
//
// The asset table is a perfect-hash table whose slots are derived from SipHash-1-3 with 128-bit
// output (see asset_table.h). The rounds are a template parameter because the authors publish their
// reference vectors for SipHash-2-4: testing 2-4 checks the very code that 1-3 runs. Both variants,
// with 64- and 128-bit output, are instantiated in siphash.cpp.
//
//   const SipHash128 h = siphash13_128(0, hash_key, "/index.html");
//   const auto g = static_cast<std::uint32_t>(h.h1 >> 32);
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace virel {

// The two 64-bit halves of a 128-bit SipHash, in output order: h1 is the little-endian value of the
// first eight output bytes, h2 that of the last eight.
struct SipHash128 {
  std::uint64_t h1 = 0;
  std::uint64_t h2 = 0;
  friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

// https://www.aumasson.jp/siphash/siphash.pdf
// SipHash-c-d: c compression rounds per message block, d finalisation rounds. The 128-bit form is
// the authors' reference variant (v1 ^= 0xee at init, v2 ^= 0xee and v1 ^= 0xdd before the two
// finalisations). The 128-bit key is k0 followed by k1, each half read little-endian.
// Instantiated for <1, 3> and <2, 4>.
template <int CompressionRounds, int FinalizationRounds>
std::uint64_t siphash64(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);

template <int CompressionRounds, int FinalizationRounds>
SipHash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> bytes);

// SipHash-1-3 with 128-bit output over exactly the bytes of `bytes`.
SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace virel
