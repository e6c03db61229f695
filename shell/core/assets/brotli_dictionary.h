// The static dictionary of Brotli (RFC 7932 section 8 and Appendix A): 122,784 bytes of words of 4
// to 24 bytes, grouped by length.
//
// The bytes are data of the format, not ours to write out: the build generates
// brotli_dictionary.gen.cpp from the build machine's libbrotli (`virel-gen brotli-dictionary`),
// which refuses a dictionary of another size or hash. Words of one length are stored one after
// another, 2^kWordIndexBits[length] of them, from kWordOffsets[length] on:
//
//   const std::uint8_t* word = kDictionary + kWordOffsets[length] + index * length;
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace virel::brotli {

inline constexpr std::size_t kDictionarySize = 122784;
inline constexpr unsigned kMinWordLength = 4;
inline constexpr unsigned kMaxWordLength = 24;

// SipHash-2-4 under the key (0, 0) of the dictionary's bytes (core/siphash.h).
inline constexpr std::uint64_t kDictionaryHash = 0x15626b709ef13331;

// https://www.rfc-editor.org/rfc/rfc7932#section-8
// NDBITS: the number of bits of a word index, for each word length (0 below the shortest).
inline constexpr std::array<std::uint8_t, kMaxWordLength + 1> kWordIndexBits = {
    0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10, 9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5};

// DOFFSET: where the words of each length start.
constexpr std::array<std::uint32_t, kMaxWordLength + 2> word_offsets() {
  std::array<std::uint32_t, kMaxWordLength + 2> offsets{};
  for (unsigned length = kMinWordLength; length <= kMaxWordLength; ++length) {
    offsets[length + 1] = offsets[length] + (length << kWordIndexBits[length]);
  }
  return offsets;
}
inline constexpr std::array<std::uint32_t, kMaxWordLength + 2> kWordOffsets = word_offsets();
static_assert(kWordOffsets[kMaxWordLength + 1] == kDictionarySize, "the words fill the dictionary");

// Defined in the generated brotli_dictionary.gen.cpp.
extern const std::uint8_t kDictionary[kDictionarySize];

}  // namespace virel::brotli
