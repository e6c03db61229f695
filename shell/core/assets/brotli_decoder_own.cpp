// decode_brotli() on our own RFC 7932 decoder (brotli_stream.h): the build's choice with
// VIREL_BROTLI=own, and the only one where libbrotli is not available.
#include "core/assets/brotli_decoder.h"
#include "core/assets/brotli_stream.h"

namespace virel {

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream, std::size_t max_size) {
  return brotli::decode(stream, max_size);
}

}  // namespace virel
