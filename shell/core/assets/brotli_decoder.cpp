// decode_brotli() on libbrotli: the build's choice with VIREL_BROTLI=system, the Linux default.
// brotli_decoder_own.cpp is the other, on our own decoder.
#include "core/assets/brotli_decoder.h"

#include <algorithm>
#include <memory>
#include <optional>

#include <brotli/decode.h>

namespace virel {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// At least doubles, so that growing costs amortised constant time per byte; never past the limit.
// Called only while size < max_size.
std::size_t grown_size(std::size_t size, std::size_t max_size) {
  constexpr std::size_t kMinimumGrowth = 4096;
  const std::size_t growth = std::max(size, kMinimumGrowth);
  return growth >= max_size - size ? max_size : size + growth;
}

// What the stream's first meta-block header says of the decoded size.
struct FirstMetaBlock {
  std::size_t length = 0;  // of this meta-block's output
  bool last = false;       // the stream has no other, so `length` is the whole decoded size
};

// https://www.rfc-editor.org/rfc/rfc7932#section-9.2
// The window size (section 9.1), then ISLAST, ISLASTEMPTY, MNIBBLES and MLEN - 1, read least
// significant bit first. Nothing when the bytes end before the length or the first meta-block is a
// metadata block. Only a hint for sizing the buffer: the decoder still checks the whole stream.
std::optional<FirstMetaBlock> first_meta_block(std::span<const std::uint8_t> stream) {
  std::size_t bit = 0;
  const auto read = [&](unsigned count) -> std::optional<std::uint32_t> {
    if (bit + count > stream.size() * 8) return std::nullopt;
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++bit) {
      value |= static_cast<std::uint32_t>((stream[bit / 8] >> (bit % 8)) & 1) << i;
    }
    return value;
  };
  const std::optional<std::uint32_t> window = read(1);
  if (!window) return std::nullopt;
  if (*window == 1) {
    const std::optional<std::uint32_t> window_code = read(3);
    if (!window_code || (*window_code == 0 && !read(3))) return std::nullopt;
  }
  const std::optional<std::uint32_t> last = read(1);
  if (!last) return std::nullopt;
  if (*last == 1) {
    const std::optional<std::uint32_t> last_empty = read(1);
    if (!last_empty) return std::nullopt;
    if (*last_empty == 1) return FirstMetaBlock{0, true};
  }
  const std::optional<std::uint32_t> nibbles = read(2);
  if (!nibbles || *nibbles == 3) return std::nullopt;
  const std::optional<std::uint32_t> length_minus_one = read(4 * (4 + *nibbles));  // at most 24 bits
  if (!length_minus_one) return std::nullopt;
  return FirstMetaBlock{std::size_t{*length_minus_one} + 1, *last == 1};
}

// A stream of one meta-block gets a buffer of exactly its size, so it decodes in one call with no
// regrowth; otherwise the first meta-block's size (or the stream's own length) is where growing
// starts.
std::size_t first_buffer_size(const std::optional<FirstMetaBlock>& first, std::size_t stream_size,
                              std::size_t max_size) {
  if (!first) return std::min(stream_size, max_size);
  if (first->last) return std::min(first->length, max_size);
  return std::min(std::max(first->length, stream_size), max_size);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream, std::size_t max_size) {
  const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  const std::optional<FirstMetaBlock> first = first_meta_block(stream);
  // A stream that declares more output than the limit would only fail later, after allocating.
  if (first && first->last && first->length > max_size) return std::nullopt;

  std::vector<std::uint8_t> out;
  // The buffer is sized, not only reserved, so that the decoder writes into initialised bytes; the
  // size is cut back to what was produced at the end.
  out.resize(first_buffer_size(first, stream.size(), max_size));
  std::size_t produced = 0;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();

  for (;;) {
    std::size_t available_out = out.size() - produced;
    std::uint8_t* next_out = out.data() + produced;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    produced = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      if (out.size() >= max_size) return std::nullopt;
      out.resize(grown_size(out.size(), max_size));
      continue;
    }
    // Success with input left over means bytes after the end of the stream; needing more input
    // means the stream is truncated, since all of it was given.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    out.resize(produced);
    return out;
  }
}

}  // namespace virel
