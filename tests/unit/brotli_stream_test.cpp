// Our Brotli decoder held to libbrotli's: every stream the reference encoder writes, at every
// quality and window, decodes to its input; streams written field by field reach what the encoder
// never writes; and on damaged streams both decoders give the same result.
#include "core/assets/brotli_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>

#include "asset_fixture.h"
#include "brotli_reference.h"
#include "brotli_samples.h"
#include "brotli_stream_writer.h"
#include "core/assets/brotli_dictionary.h"
#include "core/assets/internal/brotli_transforms.h"
#include "core/base/siphash.h"

namespace virel {
namespace {

using testing::BitWriter;
using testing::EncoderSettings;
using testing::PrefixCode;
using testing::reference_decode;
using testing::reference_encode;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLimit = std::size_t{64} << 20;

struct Sample {
  std::string name;
  Bytes bytes;
  BrotliEncoderMode mode = BROTLI_MODE_GENERIC;
};

// Each small enough for the whole grid of qualities and windows, and larger than the small
// windows, so that distances meet the window's limit and the dictionary lies just beyond it.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"splash page", testing::bytes_of(testing::splash_page())},
      {"english text", testing::english_text(24 << 10), BROTLI_MODE_TEXT},
      {"binary records", testing::binary_records(24 << 10)},
      {"repetitive", testing::repetitive_bytes(48 << 10)},
      {"random", testing::random_bytes(6 << 10)},
  };
  return all;
}

// Whether both decoders give the same result; on a disagreement, says what each gave.
::testing::AssertionResult decoders_agree(std::span<const std::uint8_t> stream, std::size_t limit = kLimit) {
  const std::optional<Bytes> ours = brotli::decode(stream, limit);
  const std::optional<Bytes> reference = reference_decode(stream, limit);
  if (ours == reference) return ::testing::AssertionSuccess();
  const auto describe = [](const std::optional<Bytes>& result) {
    return result ? std::to_string(result->size()) + " bytes" : std::string("nothing");
  };
  return ::testing::AssertionFailure() << "ours gives " << describe(ours) << ", libbrotli " << describe(reference);
}

TEST(BrotliStream, DecodesWhatLibbrotliWritesAtEveryQualityAndWindow) {
  for (const Sample& sample : samples()) {
    for (int quality = 0; quality <= 11; ++quality) {
      for (int window = 10; window <= 24; ++window) {
        const Bytes stream =
            reference_encode(sample.bytes, {.quality = quality, .window = window, .mode = sample.mode});
        const std::optional<Bytes> decoded = brotli::decode(stream, kLimit);
        EXPECT_TRUE(decoded == sample.bytes) << sample.name << ", quality " << quality << ", window " << window;
        EXPECT_TRUE(reference_decode(stream, kLimit) == sample.bytes) << sample.name;
      }
    }
  }
}

// Copies from far back: a block of random bytes repeated at distances of 1.5 MiB and 96 KiB, which
// only the larger windows reach, and the dictionary just beyond each window.
TEST(BrotliStream, DecodesDistancesAsFarAsTheLargestWindows) {
  const Bytes block = testing::random_bytes(96 << 10, 11);
  Bytes input = block;
  const Bytes text = testing::english_text(1536 << 10, 12);
  input.insert(input.end(), text.begin(), text.end());
  input.insert(input.end(), block.begin(), block.end());
  input.insert(input.end(), block.begin(), block.end());
  std::map<int, std::size_t> sizes;  // at quality 5, by window
  for (const int window : {16, 17, 20, 21, 24}) {
    for (const int quality : {1, 5}) {
      const Bytes stream = reference_encode(input, {.quality = quality, .window = window});
      EXPECT_TRUE(brotli::decode(stream, kLimit) == input) << "window " << window << ", quality " << quality;
      if (quality == 5) sizes[window] = stream.size();
    }
  }
  // Each repeat the window reaches is a copy instead of 96 KiB of literals.
  EXPECT_GT(sizes[16], sizes[17] + (64 << 10));
  EXPECT_GT(sizes[20], sizes[21] + (64 << 10));
}

// NPOSTFIX and NDIRECT change every distance code; the encoder's modes change its context modes.
TEST(BrotliStream, DecodesTheEncodersDistanceParametersAndModes) {
  const std::vector<std::pair<int, int>> parameters = {{0, 0}, {0, 15}, {1, 2}, {2, 12}, {3, 0}, {3, 120}};
  const Bytes text = testing::english_text(16 << 10, 4);
  const Bytes records = testing::binary_records(16 << 10, 5);
  for (const auto& [postfix, direct] : parameters) {
    for (const BrotliEncoderMode mode : {BROTLI_MODE_GENERIC, BROTLI_MODE_TEXT, BROTLI_MODE_FONT}) {
      for (const int quality : {4, 9, 11}) {
        for (const Bytes* input : {&text, &records}) {
          const EncoderSettings settings{
              .quality = quality, .window = 16, .mode = mode, .postfix_bits = postfix, .direct_codes = direct};
          EXPECT_TRUE(brotli::decode(reference_encode(*input, settings), kLimit) == *input)
              << "NPOSTFIX " << postfix << ", NDIRECT " << direct << ", mode " << mode << ", quality " << quality;
        }
      }
    }
  }
}

TEST(BrotliStream, QualityElevenTextUsesTheDictionaryAndItsTransforms) {
  const Bytes text = testing::english_text(24 << 10);
  brotli::DecodeStatistics statistics;
  ASSERT_TRUE(brotli::decode(reference_encode(text, {.quality = 11, .window = 10, .mode = BROTLI_MODE_TEXT}), kLimit,
                             &statistics) == text);
  EXPECT_GT(statistics.dictionary_references, 100u);
  EXPECT_GT(statistics.transforms_used.count(), 10u);
}

// The large-window extension (RFC 7932 leaves its window code reserved) is not decoded.
TEST(BrotliStream, RefusesLargeWindowStreams) {
  const Bytes text = testing::english_text(4 << 10);
  for (const int window : {24, 25, 30}) {
    const Bytes stream = reference_encode(text, {.quality = 5, .window = window, .large_window = true});
    EXPECT_FALSE(brotli::decode(stream, kLimit)) << window;
    EXPECT_FALSE(reference_decode(stream, kLimit)) << window;
  }
}

TEST(BrotliStream, CompiledDictionaryIsTheFormats) {
  const std::uint64_t hash = siphash64<2, 4>(0, 0, std::span(brotli::kDictionary));
  EXPECT_EQ(hash, brotli::kDictionaryHash);
}

// --- Streams written field by field ------------------------------------------------------------

// A literal-only meta-block: 64 literal codes of two symbols each, chosen by the context map
// through context id, so that every literal's code is the one its context picks.
Bytes literals_in_context_mode(unsigned mode, std::uint32_t seed) {
  std::mt19937 random(seed);
  constexpr std::uint32_t kLiterals = 3000;
  BitWriter out;
  testing::write_window(out, 22);
  testing::write_meta_block_length(out, true, kLiterals);
  testing::CompressedHeader header;
  header.context_modes = {static_cast<std::uint8_t>(mode)};
  header.literal_trees = 64;
  for (std::uint8_t context = 0; context < 64; ++context) {
    header.literal_map.push_back(context);
    const auto first = static_cast<std::uint16_t>(random() % 256);
    header.literal_codes.push_back(
        PrefixCode::simple(256, {first, static_cast<std::uint16_t>((first + 1 + random() % 255) % 256)}));
  }
  header.command_codes.push_back(PrefixCode::complete(704));
  header.distance_codes.push_back(PrefixCode::simple(64, {0}));
  header.write(out);
  testing::write_command(out, header.command_codes[0], kLiterals, 2);
  for (std::uint32_t i = 0; i < kLiterals; ++i) out.put(random() & 1, 1);
  out.pad();
  return out.bytes();
}

// The context of each value of the byte before, and of the one before that, one mode at a time:
// after two uncompressed bytes, one literal whose 64 codes each have just one symbol, its context.
TEST(BrotliStream, ContextOfEveryByteInEveryMode) {
  for (unsigned mode = 0; mode < 4; ++mode) {
    BitWriter literal;
    testing::write_meta_block_length(literal, true, 1);
    testing::CompressedHeader header;
    header.context_modes = {static_cast<std::uint8_t>(mode)};
    header.literal_trees = 64;
    for (std::uint8_t context = 0; context < 64; ++context) {
      header.literal_map.push_back(context);
      header.literal_codes.push_back(PrefixCode::simple(256, {context}));
    }
    header.command_codes.push_back(PrefixCode::complete(704));
    header.distance_codes.push_back(PrefixCode::simple(64, {0}));
    header.write(literal);
    testing::write_command(literal, header.command_codes[0], 1, 2);
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (const bool before_last : {false, true}) {
        const auto value = static_cast<std::uint8_t>(byte);
        BitWriter out;
        testing::write_window(out, 16);
        testing::write_meta_block_length(out, false, 2, /*uncompressed=*/true);
        out.pad();
        out.put_bytes(before_last ? std::array<std::uint8_t, 2>{value, 0} : std::array<std::uint8_t, 2>{0, value});
        out.append(literal);
        out.pad();
        EXPECT_TRUE(decoders_agree(out.bytes()))
            << "mode " << mode << (before_last ? ", second-to-last byte " : ", last byte ") << byte;
      }
    }
  }
}

TEST(BrotliStream, EveryLiteralContextMode) {
  for (unsigned mode = 0; mode < 4; ++mode) {
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
      const Bytes stream = literals_in_context_mode(mode, seed);
      ASSERT_TRUE(reference_decode(stream, kLimit)) << "the stream is well formed";
      EXPECT_TRUE(decoders_agree(stream)) << "context mode " << mode << ", seed " << seed;
    }
  }
}

// Every transform of words of every length: one command per word, at the distance just past the
// output that names the word and the transform. Some transforms cut short words to nothing.
TEST(BrotliStream, EveryDictionaryTransform) {
  struct Word {
    std::uint32_t length;
    std::uint32_t index;
  };
  std::vector<Word> words;
  for (std::uint32_t length = brotli::kMinWordLength; length <= brotli::kMaxWordLength; ++length) {
    const std::uint32_t count = 1u << brotli::kWordIndexBits[length];
    for (const std::uint32_t index : {0u, 7u, count / 2, count - 1}) words.push_back({length, index});
  }
  Bytes expected;
  std::vector<std::array<std::size_t, 2>> commands;  // copy length, distance
  std::array<std::uint8_t, brotli::internal::kMaxTransformedWordLength> word;
  for (std::size_t transform = 0; transform < brotli::internal::kTransformCount; ++transform) {
    for (const Word& w : words) {
      const std::span<const std::uint8_t> source(
          brotli::kDictionary + brotli::kWordOffsets[w.length] + w.index * w.length, w.length);
      const std::size_t address = (transform << brotli::kWordIndexBits[w.length]) | w.index;
      commands.push_back({w.length, expected.size() + 1 + address});  // the window is far larger
      const std::size_t written = brotli::internal::transform_word(transform, source, word.data());
      expected.insert(expected.end(), word.begin(), word.begin() + static_cast<std::ptrdiff_t>(written));
    }
  }
  BitWriter out;
  testing::write_window(out, 24);
  testing::write_meta_block_length(out, true, expected.size());
  const testing::CompressedHeader header =
      testing::single_code_header(PrefixCode::simple(256, {0}), PrefixCode::complete(704), PrefixCode::complete(64));
  header.write(out);
  for (const auto& [length, distance] : commands) {
    testing::write_command(out, header.command_codes[0], 0, static_cast<std::uint32_t>(length));
    testing::write_distance(out, header.distance_codes[0], distance);
  }
  out.pad();

  brotli::DecodeStatistics statistics;
  EXPECT_TRUE(brotli::decode(out.bytes(), kLimit, &statistics) == expected);
  EXPECT_TRUE(reference_decode(out.bytes(), kLimit) == expected);
  EXPECT_TRUE(statistics.transforms_used.all());
  EXPECT_EQ(statistics.dictionary_references, commands.size());
}

// Block switch commands of all three categories, with every kind of block type code, several
// literal and distance codes chosen by context maps and modes, distances from the ring of last
// distances and ones reused by the commands that carry none.
Bytes block_switches(std::uint32_t seed, std::size_t& length) {
  std::mt19937 random(seed);
  testing::CompressedHeader header;
  const std::array<std::uint32_t, 3> types = {3, 2, 2};
  for (std::size_t category = 0; category < 3; ++category) {
    testing::BlockTypes& block = header.categories[category];
    block.types = types[category];
    block.type_code = PrefixCode::complete(block.types + 2);
    block.count_code = PrefixCode::complete(26);
    block.first_count = 1 + random() % 8;
  }
  header.context_modes = {0, 2, 3};
  header.literal_trees = 3;
  for (unsigned i = 0; i < 64 * 3; ++i) header.literal_map.push_back(static_cast<std::uint8_t>(random() % 3));
  header.distance_trees = 2;
  header.distance_map = {0, 1, 0, 1, 1, 1, 0, 0};
  for (unsigned i = 0; i < 3; ++i)
    header.literal_codes.push_back(PrefixCode::simple(256, {static_cast<std::uint16_t>('a' + i), ' '}));
  for (unsigned i = 0; i < 2; ++i) header.command_codes.push_back(PrefixCode::complete(704));
  for (unsigned i = 0; i < 2; ++i) header.distance_codes.push_back(PrefixCode::complete(64));

  // The decoder's view of each category: current and previous type, symbols left in the block.
  struct State {
    std::uint32_t current = 0;
    std::uint32_t previous = 1;
    std::uint32_t left;
  };
  std::array<State, 3> state;
  for (std::size_t category = 0; category < 3; ++category)
    state[category].left = header.categories[category].first_count;
  BitWriter body;
  const auto next_symbol = [&](std::size_t category) {
    State& s = state[category];
    const testing::BlockTypes& block = header.categories[category];
    if (s.left == 0) {
      const std::uint32_t type = random() % block.types;
      std::vector<std::uint32_t> symbols = {type + 2};
      if (type == s.previous) symbols.push_back(0);
      if (type == (s.current + 1) % block.types) symbols.push_back(1);
      block.type_code->write(body, symbols[random() % symbols.size()]);
      s.previous = s.current;
      s.current = type;
      s.left = 1 + random() % 20;
      testing::write_block_count(body, *block.count_code, s.left);
    }
    --s.left;
    return s.current;
  };

  std::size_t produced = 0;
  std::size_t last_distance = 4;
  for (unsigned command = 0; command < 400; ++command) {
    next_symbol(1);
    const std::uint32_t insert = 1 + random() % 5;
    const std::uint32_t copy = 2 + random() % 8;
    const bool reuse = produced + insert >= last_distance && random() % 4 == 0;
    testing::write_command(body, header.command_codes[state[1].current], insert, copy, reuse);
    for (std::uint32_t i = 0; i < insert; ++i) {
      next_symbol(0);
      body.put(random() & 1, 1);
    }
    produced += insert;
    if (!reuse) {
      const std::uint32_t type = next_symbol(2);
      const PrefixCode& code = header.distance_codes[header.distance_map[type * 4 + (copy > 4 ? 3 : copy - 2)]];
      if (random() % 3 == 0 && last_distance <= produced) {
        code.write(body, 0);  // the last distance again
      } else {
        last_distance = 1 + random() % produced;
        testing::write_distance(body, code, last_distance);
      }
    }
    produced += copy;
  }
  BitWriter out;
  testing::write_window(out, 18);
  testing::write_meta_block_length(out, true, produced);
  header.write(out);
  out.append(body);
  out.pad();
  length = produced;
  return out.bytes();
}

TEST(BrotliStream, BlockSwitchesOfEveryCategory) {
  for (std::uint32_t seed = 1; seed <= 5; ++seed) {
    std::size_t length = 0;
    const Bytes stream = block_switches(seed, length);
    const std::optional<Bytes> reference = reference_decode(stream, kLimit);
    ASSERT_TRUE(reference && reference->size() == length) << "the stream is well formed, seed " << seed;
    EXPECT_TRUE(decoders_agree(stream)) << "seed " << seed;
  }
}

// A stream of one compressed meta-block: three literals "abc" (with a complete literal code), then
// what `body` writes with the codes of `header`, then the end. `length` is the meta-block's.
Bytes one_meta_block(std::size_t length,
                     const std::function<void(BitWriter&, const testing::CompressedHeader&)>& body) {
  BitWriter out;
  testing::write_window(out, 16);
  testing::write_meta_block_length(out, true, length);
  const testing::CompressedHeader header =
      testing::single_code_header(PrefixCode::complete(256), PrefixCode::complete(704), PrefixCode::complete(64));
  header.write(out);
  body(out, header);
  out.pad();
  return out.bytes();
}

void write_literals(BitWriter& out, const testing::CompressedHeader& header, std::string_view text) {
  for (const char c : text) header.literal_codes[0].write(out, static_cast<std::uint8_t>(c));
}

struct FieldCase {
  const char* name;
  std::function<Bytes()> stream;
  bool decodes;
};

// The header fields and commands at the edges of what the format allows, each decoded or refused
// as libbrotli does it.
TEST(BrotliStream, FieldsAtTheEdgesOfTheFormat) {
  const auto blocks = [](const std::function<void(BitWriter&)>& write) {
    BitWriter out;
    testing::write_window(out, 16);
    write(out);
    return out.bytes();
  };
  const auto metadata = [](BitWriter& out, bool last, unsigned length_bytes, std::size_t length, unsigned reserved) {
    out.put(last, 1);
    if (last) out.put(0, 1);
    out.put(3, 2);  // MNIBBLES 0: metadata
    out.put(reserved, 1);
    out.put(length_bytes, 2);
    if (length_bytes > 0) out.put(length - 1, 8 * length_bytes);
    out.pad();
    for (std::size_t i = 0; i < length; ++i) out.put(0xA5, 8);
  };
  const auto uncompressed = [](BitWriter& out, std::string_view text, unsigned padding) {
    testing::write_meta_block_length(out, false, text.size(), true);
    out.pad(padding);
    for (const char c : text) out.put(static_cast<std::uint8_t>(c), 8);
  };
  const std::vector<FieldCase> cases = {
      {"metadata, then uncompressed bytes",
       [&] {
         return blocks([&](BitWriter& out) {
           metadata(out, false, 2, 300, 0);
           uncompressed(out, "data", 0);
           testing::write_last_empty(out);
         });
       },
       true},
      {"empty metadata",
       [&] {
         return blocks([&](BitWriter& out) {
           metadata(out, false, 0, 0, 0);
           testing::write_last_empty(out);
         });
       },
       true},
      {"metadata as the last meta-block", [&] { return blocks([&](BitWriter& out) { metadata(out, true, 1, 5, 0); }); },
       true},
      {"metadata with its reserved bit set",
       [&] {
         return blocks([&](BitWriter& out) {
           metadata(out, false, 1, 5, 1);
           testing::write_last_empty(out);
         });
       },
       false},
      {"metadata length with a zero last byte",
       [&] {
         return blocks([&](BitWriter& out) {
           metadata(out, false, 2, 5, 0);
           testing::write_last_empty(out);
         });
       },
       false},
      {"uncompressed bytes after non-zero padding",
       [&] {
         return blocks([&](BitWriter& out) {
           uncompressed(out, "data", 1);
           testing::write_last_empty(out);
         });
       },
       false},
      {"non-zero padding after the last meta-block",
       [&] {
         return blocks([&](BitWriter& out) {
           out.put(1, 1);
           out.put(1, 1);
           out.pad(1);
         });
       },
       false},
      {"a length with a zero last nibble",
       [&] {
         return blocks([&](BitWriter& out) {
           out.put(0, 1);
           out.put(1, 2);
           out.put(9, 20);
           out.put(1, 1);
           for (int i = 0; i < 10; ++i) out.put(0, 8);
           testing::write_last_empty(out);
         });
       },
       false},
      {"the reserved window size",
       [&] {
         BitWriter out;
         out.put(0x11, 7);
         testing::write_last_empty(out);
         return out.bytes();
       },
       false},
      {"the last meta-block ends with literals",
       [&] {
         return one_meta_block(3, [](BitWriter& out, const auto& h) {
           testing::write_command(out, h.command_codes[0], 3, 4);
           write_literals(out, h, "abc");
         });
       },
       true},
      {"a copy of the last distance, with nothing to copy from yet: a dictionary word",
       [&] {
         return one_meta_block(
             4, [](BitWriter& out, const auto& h) { testing::write_command(out, h.command_codes[0], 0, 4, true); });
       },
       true},
      {"a dictionary word by distance code 0, which keeps the ring as it was",
       [&] {
         return one_meta_block(12, [](BitWriter& out, const auto& h) {
           testing::write_command(out, h.command_codes[0], 1, 4);
           write_literals(out, h, "x");
           h.distance_codes[0].write(out, 0);  // the last distance, 4, reaches past the 1 byte out
           testing::write_command(out, h.command_codes[0], 3, 4, true);
           write_literals(out, h, "abc");  // then it copies from 4 bytes back
         });
       },
       true},
      {"a distance from the ring that is not positive",
       [&] {
         return one_meta_block(8, [](BitWriter& out, const auto& h) {
           testing::write_command(out, h.command_codes[0], 2, 2);
           write_literals(out, h, "ab");
           testing::write_distance(out, h.distance_codes[0], 1);
           testing::write_command(out, h.command_codes[0], 0, 2);
           h.distance_codes[0].write(out, 4);  // the last distance less one: 0
         });
       },
       false},
      {"a copy past the output of length 3, which no word has",
       [&] {
         return one_meta_block(3, [](BitWriter& out, const auto& h) {
           testing::write_command(out, h.command_codes[0], 0, 3);
           testing::write_distance(out, h.distance_codes[0], 1);
         });
       },
       false},
      {"transform 121",
       [&] {
         return one_meta_block(4, [](BitWriter& out, const auto& h) {
           testing::write_command(out, h.command_codes[0], 0, 4);
           testing::write_distance(out, h.distance_codes[0], 1 + (121 << 10));
         });
       },
       false},
      {"literals past the meta-block's length",
       [&] {
         return one_meta_block(2, [](BitWriter& out, const auto& h) {
           testing::write_command(out, h.command_codes[0], 3, 4);
           write_literals(out, h, "abc");
         });
       },
       false},
      {"a copy past the meta-block's length",
       [&] {
         return one_meta_block(5, [](BitWriter& out, const auto& h) {
           testing::write_command(out, h.command_codes[0], 1, 5);
           write_literals(out, h, "a");
           testing::write_distance(out, h.distance_codes[0], 1);
         });
       },
       false},
      {"a simple code that lists a symbol twice",
       [&] {
         BitWriter out;
         testing::write_window(out, 16);
         testing::write_meta_block_length(out, true, 1);
         testing::CompressedHeader header = testing::single_code_header(
             PrefixCode::simple(256, {'a', 'a'}), PrefixCode::complete(704), PrefixCode::complete(64));
         header.write(out);
         out.pad();
         return out.bytes();
       },
       false},
      {"a simple code with a symbol beyond its alphabet",
       [&] {
         BitWriter out;
         testing::write_window(out, 16);
         testing::write_meta_block_length(out, true, 1);
         out.put(1, 1);  // NBLTYPESL 2
         out.put(0, 3);
         PrefixCode::simple(4, {0, 1}).write_definition(out);
         out.put(1, 2);  // the block count code: simple, one symbol of 5 bits,
         out.put(0, 2);
         out.put(30, 5);  // of an alphabet of 26
         out.pad();
         return out.bytes();
       },
       false},
      {"a run of zeros longer than the context map",
       [&] {
         BitWriter out;
         testing::write_window(out, 16);
         testing::write_meta_block_length(out, true, 1);
         for (int category = 0; category < 3; ++category) testing::write_type_count(out, 1);
         out.put(0, 6);  // NPOSTFIX, NDIRECT
         out.put(0, 2);  // context mode
         testing::write_type_count(out, 2);
         out.put(1, 1);                                     // RLEMAX:
         out.put(6, 4);                                     // 7
         PrefixCode::simple(9, {7}).write_definition(out);  // every symbol a run of 128 zeros or more
         out.put(0, 7);                                     // of 64 entries
         out.pad();
         return out.bytes();
       },
       false},
  };
  for (const FieldCase& c : cases) {
    const Bytes stream = c.stream();
    EXPECT_EQ(brotli::decode(stream, kLimit).has_value(), c.decodes) << c.name;
    EXPECT_TRUE(decoders_agree(stream)) << c.name;
  }
}

// Cut short anywhere, with any one bit flipped, or followed by more bytes, a stream decodes (or not)
// exactly as libbrotli decodes it: ours never gives bytes where libbrotli gives none.
TEST(BrotliStream, DamagedStreamsDecodeAsLibbrotliDecodesThem) {
  std::size_t switches_length = 0;
  const std::vector<std::pair<std::string, Bytes>> streams = {
      {"splash page, quality 11", reference_encode(testing::bytes_of(testing::splash_page()), {})},
      {"text, quality 5", reference_encode(testing::english_text(3000, 6), {.quality = 5, .window = 12})},
      {"records, quality 11", reference_encode(testing::binary_records(3000, 7), {.quality = 11, .window = 10})},
      {"random, quality 2", reference_encode(testing::random_bytes(400, 8), {.quality = 2})},
      {"block switches", block_switches(9, switches_length)},
  };
  for (const auto& [name, stream] : streams) {
    for (std::size_t length = 0; length < stream.size(); ++length) {
      const std::span<const std::uint8_t> cut = std::span(stream).first(length);
      EXPECT_FALSE(brotli::decode(cut, kLimit)) << name << ", first " << length << " bytes";
      EXPECT_FALSE(reference_decode(cut, kLimit)) << name << ", first " << length << " bytes";
    }
    // Every bit of the first 128 bytes, where the headers and most codes are, and every 17th after.
    Bytes flipped = stream;
    for (std::size_t bit = 0; bit < stream.size() * 8; bit += bit < 1024 ? 1 : 17) {
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      EXPECT_TRUE(decoders_agree(flipped)) << name << ", bit " << bit << " flipped";
      flipped[bit / 8] = stream[bit / 8];
    }
    for (const Bytes& more : {Bytes{0}, Bytes{0xFF}, stream}) {
      Bytes longer = stream;
      longer.insert(longer.end(), more.begin(), more.end());
      EXPECT_FALSE(brotli::decode(longer, kLimit)) << name << ", " << more.size() << " more bytes";
      EXPECT_FALSE(reference_decode(longer, kLimit)) << name << ", " << more.size() << " more bytes";
    }
  }
}

// Arbitrary bytes, and streams whose every byte after the window size is random: whatever decodes
// in one decoder decodes to the same bytes in the other.
TEST(BrotliStream, RandomBytesDecodeAsLibbrotliDecodesThem) {
  std::mt19937 random(10);
  for (int i = 0; i < 3000; ++i) {
    Bytes bytes = testing::random_bytes(1 + random() % 64, random());
    if (i % 2 == 0) bytes[0] = static_cast<std::uint8_t>((bytes[0] & 0xF0) | 0x0B);  // window 22, one meta-block
    EXPECT_TRUE(decoders_agree(bytes)) << "case " << i;
  }
}

TEST(BrotliStream, OutputIsBoundedByTheLimit) {
  for (const Bytes& input : {testing::repetitive_bytes(100000), testing::english_text(5000)}) {
    for (const int quality : {1, 11}) {
      // Quality 1 writes several meta-blocks, so the limit is also met by one that is not the first.
      const Bytes stream = reference_encode(input, {.quality = quality, .window = 16});
      EXPECT_TRUE(brotli::decode(stream, input.size()) == input);
      for (const std::size_t limit : {input.size() - 1, input.size() / 2, std::size_t{0}}) {
        EXPECT_FALSE(brotli::decode(stream, limit)) << limit;
        EXPECT_FALSE(reference_decode(stream, limit)) << limit;
      }
    }
  }
}

}  // namespace
}  // namespace virel
