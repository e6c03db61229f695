// decode_brotli() for a build without a Brotli decoder: no stream decodes, so every stored asset is
// reported absent and the asset protocol answers "asset not found". Nothing is ever made up.
#include "core/assets/brotli_decoder.h"

namespace virel {

std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t>, std::size_t) {
  return std::nullopt;
}

}  // namespace virel
