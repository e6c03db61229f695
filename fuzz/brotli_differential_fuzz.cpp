// Our Brotli decoder against libbrotli's on the same bytes: both must give the same result, the
// same bytes or nothing, under the same output limit; a complete stream of the encoder must give
// back its content.
//
// Input: one byte choosing what is decoded (its value mod 4) and the encoder's quality (the rest),
// one byte choosing the encoder's window, two bytes of position, then the data:
//   0: the data itself, as a stream;
//   1: the data compressed whole;
//   2: the data compressed, with the bit at the position flipped;
//   3: the data compressed, cut short at the position.
#include <optional>
#include <vector>

#include "brotli_reference.h"
#include "core/assets/brotli_stream.h"
#include "fuzz_input.h"

namespace {

using virel::fuzz::expect;

// Small, so that the fuzzer meets the limit.
constexpr std::size_t kLimit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  virel::fuzz::FuzzFields fields(data, size);
  const std::uint8_t mode = fields.byte();
  const int window = 10 + fields.byte() % 15;
  const std::size_t position = fields.byte() | std::size_t{fields.byte()} << 8;
  const std::span<const std::uint8_t> content = virel::fuzz::bytes_of(fields.rest());

  std::vector<std::uint8_t> stream(content.begin(), content.end());
  if (mode % 4 != 0) {
    const virel::testing::EncoderSettings settings{.quality = mode / 4 % 12, .window = window};
    stream = virel::testing::reference_encode(content, settings);
    if (mode % 4 == 1) {
      expect(virel::brotli::decode(stream, kLimit) == std::vector<std::uint8_t>(content.begin(), content.end()),
             "a complete stream gives back exactly its content");
      return 0;
    }
    if (mode % 4 == 2) {
      stream[position / 8 % stream.size()] ^= static_cast<std::uint8_t>(1u << (position % 8));
    } else {
      stream.resize(position % stream.size());
    }
  }
  expect(virel::brotli::decode(stream, kLimit) == virel::testing::reference_decode(stream, kLimit),
         "our decoder gives what libbrotli's gives");
  return 0;
}
