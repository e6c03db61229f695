#include "core/base/siphash.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace virel {
namespace {

// The reference key 00 01 .. 0f, and the reference messages 00, 00 01, ... of length n.
constexpr std::uint64_t kK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kK1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<std::uint8_t> reference_message(std::size_t length) {
  std::vector<std::uint8_t> message(length);
  for (std::size_t i = 0; i < length; ++i) message[i] = static_cast<std::uint8_t>(i);
  return message;
}

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The authors' SipHash-2-4 vectors, 64-bit output, for lengths 0 to 15: every tail length and one
// whole block.
TEST(SipHash, ReferenceVectors24With64BitOutput) {
  constexpr std::array<std::uint64_t, 16> expected = {
      0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d,
      0xcf2794e0277187b7, 0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137,
      0x93f5f5799a932462, 0x9e0082df0ba9e4b0, 0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7,
      0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee, 0xa129ca6149be45e5,
  };
  for (std::size_t length = 0; length < expected.size(); ++length) {
    EXPECT_EQ((siphash64<2, 4>(kK0, kK1, reference_message(length))), expected[length]) << "length " << length;
  }
}

// The authors' 128-bit vectors, as output bytes: h1 is the first eight read little-endian.
TEST(SipHash, ReferenceVectors24With128BitOutput) {
  struct Case {
    std::size_t length;
    std::array<std::uint8_t, 16> output;
  };
  const Case cases[] = {
      {0, {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}},
      {1, {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45}},
  };
  for (const Case& c : cases) {
    SipHash128 expected;
    for (int i = 7; i >= 0; --i) {
      expected.h1 = (expected.h1 << 8) | c.output[i];
      expected.h2 = (expected.h2 << 8) | c.output[i + 8];
    }
    EXPECT_EQ((siphash128<2, 4>(kK0, kK1, reference_message(c.length))), expected) << "length " << c.length;
  }
}

// SipHash-1-3 with 64-bit output and a zero key is CPython's hash of bytes (3.11, hashing
// randomisation off): an independent implementation of the 1-3 rounds.
TEST(SipHash, Rounds13AgreeWithAnIndependentImplementation) {
  const std::pair<std::string_view, std::uint64_t> cases[] = {
      {"a", 0x407448d2b89b1813},
      {"abcdefgh", 0x3f7b849c0b8e35ea},
      {"/index.html", 0x400c586a6e2df20a},
      {"hello world, sip", 0x7fc0b9d0d55312c4},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ((siphash64<1, 3>(0, 0, bytes(text))), expected) << text;
}

TEST(SipHash, Siphash13With128BitOutputHashesExactlyTheGivenBytes) {
  const std::string_view key = "/index.html";
  EXPECT_EQ(siphash13_128(0, 42, key), (siphash128<1, 3>(0, 42, bytes(key))));
  EXPECT_NE(siphash13_128(0, 42, key), siphash13_128(0, 42, std::string_view("/index.html\0", 12)));
  EXPECT_NE(siphash13_128(0, 42, key), siphash13_128(0, 43, key));
}

}  // namespace
}  // namespace virel
