// Decoding of the stored assets: one complete Brotli stream (RFC 7932) into a fresh buffer.
//
// Every read of an asset decodes afresh, on whichever thread asks; each call has its own decoder
// state and buffer. A stream that is corrupt, truncated, followed by other bytes, or that would
// decode to more than `max_size` bytes gives nothing: a damaged table must neither crash the host
// nor make it allocate without bound.
//
// The build chooses the decoder (VIREL_BROTLI): libbrotli's (brotli_decoder.cpp) or our own
// (brotli_decoder_own.cpp, on brotli_stream.h); both keep this contract.
//
//   std::optional<std::vector<std::uint8_t>> page = decode_brotli(entry.bytes);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace virel {

// The largest decoded asset accepted: far above any page or image the client embeds, and small
// enough that a stream claiming more cannot exhaust memory.
inline constexpr std::size_t kMaxDecodedAssetSize = std::size_t{256} << 20;  // 256 MiB

// https://www.rfc-editor.org/rfc/rfc7932
// The buffer starts at the size that the first meta-block header declares (the whole decoded size
// when that meta-block is the last, as for every asset of ordinary size; our decoder takes no more
// than 64 KiB or 32 times the stream's length at first) and grows as the decoder asks for room, up
// to `max_size`. On failure the partial output is discarded.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream,
                                                       std::size_t max_size = kMaxDecodedAssetSize);

}  // namespace virel
