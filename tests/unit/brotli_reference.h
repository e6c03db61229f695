// libbrotli as the reference that our own Brotli decoder is held to: its encoder, with every
// setting the tests vary, and its decoder under the contract of decode_brotli() (the whole stream
// or nothing, at most `max_size` bytes, no byte after the stream's end).
#pragma once

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace virel::testing {

// The defaults give an ordinary stream at the highest quality; tests override single fields by
// name.
struct EncoderSettings {
  int quality = 11;
  // The base-2 logarithm of the window size: 22 stands for about 4 MiB.
  int window = 22;
  BrotliEncoderMode mode = BROTLI_MODE_GENERIC;
  int postfix_bits = -1;  // NPOSTFIX; below 0, the encoder's choice
  // Below 0, the encoder's choice as well. The format ties it to NPOSTFIX: a multiple of
  // 2^NPOSTFIX, at most 15 times that, so 120 is the largest for NPOSTFIX 3.
  int direct_codes = -1;  // NDIRECT
  bool large_window = false;
};

// The library allocates the state, so its own function must release it, not `delete`.
struct EncoderDeleter {
  void operator()(BrotliEncoderState* state) const { BrotliEncoderDestroyInstance(state); }
};
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

inline std::vector<std::uint8_t> reference_encode(std::span<const std::uint8_t> input,
                                                  const EncoderSettings& settings) {
  const std::unique_ptr<BrotliEncoderState, EncoderDeleter> encoder(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr));
  // Must run before the first compression call, after which the encoder accepts no more
  // parameters. Negative values are skipped before the cast, which would turn -1 into 4294967295.
  // A refused setting throws, so no test runs with other settings than it names.
  const auto set = [&](BrotliEncoderParameter parameter, int value) {
    if (value >= 0 && !BrotliEncoderSetParameter(encoder.get(), parameter, static_cast<std::uint32_t>(value))) {
      throw std::runtime_error("the encoder refuses a setting");
    }
  };
  set(BROTLI_PARAM_QUALITY, settings.quality);
  set(BROTLI_PARAM_LGWIN, settings.window);
  set(BROTLI_PARAM_MODE, settings.mode);
  set(BROTLI_PARAM_NPOSTFIX, settings.postfix_bits);
  set(BROTLI_PARAM_NDIRECT, settings.direct_codes);
  set(BROTLI_PARAM_LARGE_WINDOW, settings.large_window ? 1 : 0);
  set(BROTLI_PARAM_SIZE_HINT, static_cast<int>(input.size()));

  // The output has to fit this one buffer, as the loop below never enlarges it.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 1024);
  std::size_t available_in = input.size();
  const std::uint8_t* next_in = input.data();
  std::size_t available_out = out.size();
  std::uint8_t* next_out = out.data();
  while (!BrotliEncoderIsFinished(encoder.get())) {
    // A full buffer counts as failure: without room the encoder could not finish and the loop
    // would not end.
    if (available_out == 0 || !BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in,
                                                           &next_in, &available_out, &next_out, nullptr)) {
      throw std::runtime_error("the encoder fails");
    }
  }
  // available_out is what remains unused at the end of the buffer, so the difference is the
  // stream's length.
  out.resize(out.size() - available_out);
  return out;
}

inline std::optional<std::vector<std::uint8_t>> reference_decode(std::span<const std::uint8_t> stream,
                                                                 std::size_t max_size) {
  const std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  // An empty span may hold a null pointer. This gives the decoder a valid address to go with the
  // length 0.
  static constexpr std::uint8_t kNothing = 0;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.empty() ? &kNothing : stream.data();
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 1 << 16> chunk;
  for (;;) {
    // Each round starts with the whole chunk free again; what the last round wrote is already in
    // `out`.
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
    // Tested before the loop continues, so a stream that expands without end is stopped at most
    // one 64 KiB chunk past the limit.
    if (out.size() > max_size) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input was offered at once, so a request for more means a truncated stream. Input left
    // over after success means bytes behind the stream's end.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
  }
}

}  // namespace virel::testing
