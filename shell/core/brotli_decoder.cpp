#include "brotli_decoder.h"

#include <algorithm>
#include <memory>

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

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream, std::size_t max_size) {
  const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  // The buffer is sized, not only reserved, so that the decoder writes into initialised bytes; the
  // size is cut back to what was produced at the end.
  out.resize(std::min(stream.size(), max_size));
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
