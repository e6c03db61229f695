// Our own Brotli decoder: one complete RFC 7932 stream, in memory, into a fresh buffer.
//
// It exists so that a build without libbrotli (the Windows executable) can still serve the stored
// assets; decode_brotli() (brotli_decoder.h) is this decoder or libbrotli, as the build chooses.
// The whole output stays in memory, so back-references read it directly and no ring buffer is kept.
// Any input is safe: a malformed, truncated or over-long stream, or one that would give more than
// `max_size` bytes, gives nothing, and the work done is bounded by the input and output sizes.
//
//   std::optional<std::vector<std::uint8_t>> page = brotli::decode(stored, kMaxDecodedAssetSize);
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace virel::brotli {

// What a decode met on its way, for tests and fuzzing.
struct DecodeStatistics {
  std::size_t dictionary_references = 0;
  std::bitset<121> transforms_used;  // by transform id, RFC 7932 Appendix B
};

// https://www.rfc-editor.org/rfc/rfc7932
// The stream must end, at its last byte, with its last meta-block. `statistics`, when given, is
// filled in whether or not the stream decodes.
std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stream, std::size_t max_size,
                                                DecodeStatistics* statistics = nullptr);

}  // namespace virel::brotli
