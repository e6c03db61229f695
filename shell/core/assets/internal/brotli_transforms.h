// Implementation detail of the Brotli decoder (brotli_stream.h): the word transforms.
//
// A reference into the static dictionary names a word and one of 121 transforms (RFC 7932 section 8
// and Appendix B): a prefix, one elementary change of the word (cut bytes off its start or end, or
// upper-case its first or every character), and a suffix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace virel::brotli::internal {

inline constexpr std::size_t kTransformCount = 121;
// The longest prefix (" the ", ".com/"), word and suffix (" of the ").
inline constexpr std::size_t kMaxTransformedWordLength = 5 + 24 + 8;

// https://www.rfc-editor.org/rfc/rfc7932#section-8
// Writes the word with transform `transform` (below kTransformCount) applied to `out`, which has
// room for kMaxTransformedWordLength bytes; returns the number of bytes written.
std::size_t transform_word(std::size_t transform, std::span<const std::uint8_t> word, std::uint8_t* out);

}  // namespace virel::brotli::internal
