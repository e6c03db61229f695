/*
 * Checks the contract of decode_brotli(): it gives the complete output of one complete stream, or
 * nothing. Streams from brotli_compress() are decoded whole, cut short, damaged, and held to an
 * output limit.
 */
#include "core/assets/brotli_decoder.h"

#include <gtest/gtest.h>

#include "asset_fixture.h"

namespace virel {
namespace {

using testing::brotli_compress;
using testing::bytes_of;

TEST(BrotliDecoder, DecodesWhatTheEncoderWrote) {
  const std::string page = testing::splash_page();
  // Highly repetitive text decodes to many times its stored size, so the buffer has to grow.
  std::string repetitive;
  // Each line is 24 bytes in UTF-8, so the text comes to 480,000 bytes. It is the only one above
  // the 100,000-byte threshold below.
  for (int i = 0; i < 20000; ++i) repetitive += "<div>正在连接</div>\n";
  // The empty text matters: its result must be an empty vector, not nullopt.
  for (const std::string& text : {std::string(), page, repetitive}) {
    const std::vector<std::uint8_t> stream = brotli_compress(text, text.size() > 100000 ? 5 : 11);
    const std::optional<std::vector<std::uint8_t>> decoded = decode_brotli(stream);
    ASSERT_TRUE(decoded) << text.size() << " bytes";
    EXPECT_EQ(*decoded, bytes_of(text));
  }
}

TEST(BrotliDecoder, EveryTruncationFails) {
  const std::vector<std::uint8_t> stream = brotli_compress(testing::splash_page());
  // Starts at length 0, since no input at all is not a valid stream either, and stops one byte
  // short of the whole.
  for (std::size_t length = 0; length < stream.size(); ++length) {
    EXPECT_FALSE(decode_brotli(std::span(stream).first(length))) << "first " << length << " bytes";
  }
}

TEST(BrotliDecoder, RejectsDamagedStreams) {
  const std::vector<std::uint8_t> good = brotli_compress(testing::splash_page());
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0);
  std::vector<std::uint8_t> reserved_window = good;
  reserved_window[0] = 0x11;  // window-size bits 1, 000, 001: the value RFC 7932 reserves
  std::vector<std::uint8_t> flipped = good;
  for (std::uint8_t& byte : flipped) byte ^= 0xFF;
  for (const auto& [name, stream] : {std::pair{"bytes after the end", trailing},
                                     std::pair{"reserved window size", reserved_window},
                                     std::pair{"every bit flipped", flipped}}) {
    EXPECT_FALSE(decode_brotli(stream)) << name;
  }
}

TEST(BrotliDecoder, OutputIsBoundedByTheLimit) {
  const std::string text(100000, 'x');
  const std::vector<std::uint8_t> stream = brotli_compress(text);
  // Shows that a tiny stream can expand more than a thousandfold, so its size says nothing about
  // the output's.
  ASSERT_LT(stream.size(), 100u);
  EXPECT_TRUE(decode_brotli(stream, text.size()));
  // The limit is inclusive: 100,000 passes and 99,999 gives nothing, not a shortened output.
  EXPECT_FALSE(decode_brotli(stream, text.size() - 1));
  EXPECT_FALSE(decode_brotli(stream, 0));
}

}  // namespace
}  // namespace virel
