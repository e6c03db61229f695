// The Brotli decoder on damaged streams: a stream decodes completely or not at all. Whatever it
// gives must equal what a decoder with one buffer larger than the limit gives; a complete stream
// of our encoder gives back exactly its content, and any cut of one gives nothing.
//
// Input: one byte choosing what is decoded (its value mod 4), two bytes of position, then the data:
//   0: the data itself, as a stream;
//   1: the data compressed whole;
//   2: the data compressed, cut short at the position;
//   3: the data compressed, with the bit at the position flipped.
#include <brotli/decode.h>
#include <brotli/encode.h>

#include <optional>
#include <vector>

#include "core/assets/brotli_decoder.h"
#include "fuzz_input.h"

namespace {

using virel::fuzz::expect;

// Small, so that the fuzzer meets the limit; the client's own limit is far larger.
constexpr std::size_t kLimit = 1 << 20;

// The reference: the library's streaming decoder given all input and more room than the limit at
// once, so that no buffer ever grows. Complete means done with every input byte consumed.
std::optional<std::vector<std::uint8_t>> decode_in_one_buffer(std::span<const std::uint8_t> stream) {
  static std::vector<std::uint8_t> buffer(kLimit + 1);
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t available_out = buffer.size();
  std::uint8_t* next_out = buffer.data();
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
  BrotliDecoderDestroyInstance(state);
  const std::size_t produced = buffer.size() - available_out;
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || produced > kLimit) return std::nullopt;
  return std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> content, int quality) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
  std::size_t size = out.size();
  const bool done = BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, content.size(), content.data(), &size,
                                          out.data());
  expect(done, "the encoder compresses any content");
  out.resize(size);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  virel::fuzz::FuzzFields fields(data, size);
  const std::uint8_t mode = fields.byte();
  const std::size_t position = fields.byte() | std::size_t{fields.byte()} << 8;
  const std::span<const std::uint8_t> content = virel::fuzz::bytes_of(fields.rest());

  if (mode % 4 == 0) {
    expect(virel::decode_brotli(content, kLimit) == decode_in_one_buffer(content),
           "a stream decodes completely, as one buffer would give it, or not at all");
    return 0;
  }
  std::vector<std::uint8_t> stream = compress(content, mode / 4 % 12);
  switch (mode % 4) {
    case 1:
      expect(virel::decode_brotli(stream, kLimit) == std::vector<std::uint8_t>(content.begin(), content.end()),
             "a complete stream gives back exactly its content");
      break;
    case 2:
      stream.resize(position % stream.size());
      expect(!virel::decode_brotli(stream, kLimit), "a stream cut short gives nothing");
      break;
    default:
      stream[position / 8 % stream.size()] ^= static_cast<std::uint8_t>(1u << (position % 8));
      expect(virel::decode_brotli(stream, kLimit) == decode_in_one_buffer(stream),
             "a damaged stream decodes completely, as one buffer would give it, or not at all");
      break;
  }
  return 0;
}
