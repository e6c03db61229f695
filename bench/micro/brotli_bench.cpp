// Our own Brotli decoder (core/assets/brotli_stream.h) against libbrotli's on the same streams: the
// shipped splash page as the asset table stores it, and 1 MiB each of English text and of binary
// records compressed as the build compresses assets (quality 11, 22-bit window).
//
// Ours decodes into a vector of its own, as the asset provider gets it; libbrotli decodes into a
// buffer that already has the decoded size, its fastest form, so the ratio is an upper bound.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "brotli_reference.h"
#include "brotli_samples.h"
#include "core/startup/app_context.h"
#include "core/assets/brotli_stream.h"

namespace virel::bench {
namespace {

struct Input {
  std::vector<std::uint8_t> stream;
  std::size_t decoded_size;
};

Input compressed(const std::vector<std::uint8_t>& content) {
  return {testing::reference_encode(content, {.quality = 11, .window = 22}), content.size()};
}

// 0: the splash page; 1: text; 2: binary.
const Input& input(std::int64_t which) {
  static const std::vector<Input> inputs = [] {
    const AssetEntry* page = generated::compiled_app().assets.find("/index.html");
    if (page == nullptr) throw std::runtime_error("the shipped asset table holds no /index.html");
    const std::optional<std::vector<std::uint8_t>> decoded = brotli::decode(page->bytes, 1 << 20);
    if (!decoded) throw std::runtime_error("/index.html does not decode");
    return std::vector<Input>{{{page->bytes.begin(), page->bytes.end()}, decoded->size()},
                              compressed(testing::english_text(1 << 20)),
                              compressed(testing::binary_records(1 << 20))};
  }();
  return inputs.at(static_cast<std::size_t>(which));
}

void label(benchmark::State& state) {
  state.SetLabel(std::array{"splash page", "1 MiB text", "1 MiB binary"}[static_cast<std::size_t>(state.range(0))]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input(state.range(0)).decoded_size));
}

// https://www.rfc-editor.org/rfc/rfc7932
void BM_OurBrotliDecode(benchmark::State& state) {
  const Input& in = input(state.range(0));
  for (auto _ : state) {
    std::optional<std::vector<std::uint8_t>> decoded = brotli::decode(in.stream, in.decoded_size);
    if (!decoded) throw std::runtime_error("the stream does not decode");
    benchmark::DoNotOptimize(decoded);
  }
  label(state);
}
BENCHMARK(BM_OurBrotliDecode)->DenseRange(0, 2);

void BM_LibbrotliDecode(benchmark::State& state) {
  const Input& in = input(state.range(0));
  std::vector<std::uint8_t> buffer(in.decoded_size);
  for (auto _ : state) {
    std::size_t size = buffer.size();
    if (BrotliDecoderDecompress(in.stream.size(), in.stream.data(), &size, buffer.data()) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      throw std::runtime_error("the stream does not decode");
    }
    benchmark::ClobberMemory();
  }
  label(state);
}
BENCHMARK(BM_LibbrotliDecode)->DenseRange(0, 2);

}  // namespace
}  // namespace virel::bench
