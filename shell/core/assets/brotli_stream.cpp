#include "core/assets/brotli_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/assets/brotli_dictionary.h"
#include "core/assets/internal/brotli_bit_reader.h"
#include "core/assets/internal/brotli_prefix_code.h"
#include "core/assets/internal/brotli_tables.h"
#include "core/assets/internal/brotli_transforms.h"

namespace virel::brotli {
namespace {

using internal::BitReader;
using internal::CodeArena;
using internal::CodeEntry;
using internal::CommandCode;
using internal::LengthCode;
using internal::read_prefix_code;
using internal::read_symbol;

// Copies move 16 bytes at a time and may write up to 15 bytes past their end, so the buffer is kept
// this much longer than the output it holds.
constexpr std::size_t kSlack = 16;
// The buffer grows as commands need room, not to the length a meta-block declares, so that a short
// stream that declares much cannot make the decoder allocate much. A meta-block gets at once what
// this ratio of its input allows, which ordinary streams stay within.
constexpr std::size_t kEagerRatio = 32;
constexpr std::size_t kEagerMinimum = std::size_t{64} << 10;
// https://www.rfc-editor.org/rfc/rfc7932#section-9.1
// The largest backward distance is the window size less this.
constexpr std::size_t kWindowGap = 16;
constexpr unsigned kLiteralContexts = 64;
constexpr unsigned kDistanceContexts = 4;
constexpr unsigned kBlockCountAlphabetSize = 26;
constexpr unsigned kRingDistanceCodes = 16;
constexpr unsigned kMaxTypes = 256;  // of blocks, and of prefix codes per category
constexpr unsigned kMaxDistanceAlphabetSize = kRingDistanceCodes + (15 << 3) + (48 << 3);
constexpr std::array<std::uint8_t, 256> kIdentityOrder = [] {
  std::array<std::uint8_t, 256> order{};
  for (unsigned i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
  return order;
}();
// A category with one block type never switches.
constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();

// https://www.rfc-editor.org/rfc/rfc7932#section-6
// One of the three block categories (literals, commands, distances): its block types, the codes of
// its block switch commands, and how many more symbols the current block holds.
struct BlockCategory {
  std::uint32_t types = 1;
  std::uint32_t type_code = 0;  // table offsets in the decoder's code arena
  std::uint32_t count_code = 0;
  std::uint32_t current = 0;
  std::uint32_t previous = 1;
  std::uint64_t remaining = kEndless;
};

// A distance code past the ring codes: the distance is `base` plus its `extra_bits` extra bits,
// shifted left by NPOSTFIX.
struct DistanceCode {
  std::uint32_t base;
  std::uint8_t extra_bits;
};

// The literals of one block, into `out`, with the last two bytes before them in `previous` (the
// last first), which are left as the last two of the run. The output is declared unaliased so
// that the reader's state can stay in registers; one refill serves three codes of at most 15 bits.
void decode_literal_run(BitReader& in, std::uint8_t* __restrict out, std::uint32_t count,
                        std::array<std::uint8_t, 2>& previous, const std::uint8_t* context_lookup,
                        const CodeEntry* const* tables) {
  std::uint8_t p1 = previous[0];
  std::uint8_t p2 = previous[1];
  const auto next = [&] {
    const auto literal =
        static_cast<std::uint8_t>(read_symbol(tables[context_lookup[p1] | context_lookup[256 + p2]], in));
    p2 = p1;
    p1 = literal;
    return literal;
  };
  std::uint32_t i = 0;
  for (; i + 3 <= count; i += 3) {
    in.refill();
    out[i] = next();
    out[i + 1] = next();
    out[i + 2] = next();
  }
  for (; i < count; ++i) {
    in.refill();
    out[i] = next();
  }
  previous = {p1, p2};
}

class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> stream, std::size_t max_size, DecodeStatistics* statistics)
      : in_(stream), max_size_(max_size), statistics_(statistics) {}

  bool decode_stream();
  std::vector<std::uint8_t> output() && {
    out_.resize(pos_);
    return std::move(out_);
  }

 private:
  bool read_window_size();
  bool decode_meta_block(bool& last);
  bool skip_metadata();
  bool start_output(std::size_t length);
  void make_room(std::size_t bytes);
  bool copy_uncompressed(std::size_t length);
  std::uint32_t read_count_of_types();
  bool read_block_category(BlockCategory& category);
  std::uint64_t read_block_count(const BlockCategory& category);
  bool read_context_map(std::span<std::uint8_t> map, std::uint32_t trees);
  bool read_codes(std::uint32_t count, std::uint32_t alphabet_size, std::span<std::uint32_t> offsets);
  bool read_compressed_header();
  void set_distance_codes(std::uint32_t postfix_bits, std::uint32_t direct_codes);
  void switch_block(BlockCategory& category);
  void select_literal_block();
  void select_command_block();
  void select_distance_block();
  bool decode_commands(std::size_t length);
  void decode_literals(std::uint32_t count);
  void copy_match(std::size_t distance, std::uint32_t length);
  bool copy_dictionary_word(std::uint32_t length, std::size_t address, std::size_t& remaining);

  BitReader in_;
  const std::size_t max_size_;
  DecodeStatistics* const statistics_;
  std::vector<std::uint8_t> out_;   // the output so far, and room for the meta-block being decoded
  std::size_t pos_ = 0;             // bytes of output so far
  std::size_t meta_block_end_ = 0;  // pos_ at the end of the current meta-block
  std::size_t max_backward_ = 0;

  // https://www.rfc-editor.org/rfc/rfc7932#section-4
  // The last four distances, the last at ring_[(ring_next_ - 1) & 3]; kept across meta-blocks.
  std::array<std::size_t, 4> ring_ = {16, 15, 11, 4};
  std::size_t ring_next_ = 4;

  // The current compressed meta-block.
  BlockCategory literals_;
  BlockCategory commands_;
  BlockCategory distances_;
  CodeArena codes_;                                      // the tables of all its prefix codes
  std::array<std::uint32_t, kMaxTypes> literal_codes_;   // table offsets, by tree
  std::array<std::uint32_t, kMaxTypes> command_codes_;   // by block type
  std::array<std::uint32_t, kMaxTypes> distance_codes_;  // by tree
  std::array<std::uint8_t, kMaxTypes> context_modes_;    // by literal block type
  std::vector<std::uint8_t> literal_context_map_;
  std::array<std::uint8_t, kDistanceContexts * kMaxTypes> distance_context_map_;
  std::array<DistanceCode, kMaxDistanceAlphabetSize> distance_values_;  // by distance symbol
  std::uint32_t postfix_bits_ = 0;

  // The current blocks' tables.
  const std::uint8_t* context_lookup_ = nullptr;
  std::array<const CodeEntry*, kLiteralContexts> literal_tables_{};
  const CodeEntry* command_table_ = nullptr;
  std::array<const CodeEntry*, kDistanceContexts> distance_tables_{};
};

bool Decoder::decode_stream() {
  if (!read_window_size()) return false;
  for (bool last = false; !last;) {
    if (!decode_meta_block(last)) return false;
  }
  return in_.skip_to_byte_boundary() && in_.at_end();
}

// https://www.rfc-editor.org/rfc/rfc7932#section-9.1
// WBITS 10 to 24. The 7-bit value 0010001 is reserved (the large-window extension uses it).
bool Decoder::read_window_size() {
  in_.refill();
  unsigned window_bits = 16;
  if (in_.take(1) == 1) {
    const unsigned large = in_.take(3);
    if (large != 0) {
      window_bits = 17 + large;
    } else {
      const unsigned small = in_.take(3);
      if (small == 1) return false;
      window_bits = small == 0 ? 17 : 8 + small;
    }
  }
  max_backward_ = (std::size_t{1} << window_bits) - kWindowGap;
  return true;
}

// https://www.rfc-editor.org/rfc/rfc7932#section-9.2
bool Decoder::decode_meta_block(bool& last) {
  in_.refill();
  last = in_.take(1) == 1;
  if (last && in_.take(1) == 1) return true;  // ISLASTEMPTY: the stream ends here
  const std::uint32_t nibbles_code = in_.take(2);
  if (nibbles_code == 3) return skip_metadata();
  const unsigned nibbles = nibbles_code + 4;
  std::size_t length_minus_one = 0;
  for (unsigned i = 0; i < nibbles; ++i) {
    const std::uint32_t nibble = in_.take(4);
    if (nibbles > 4 && i + 1 == nibbles && nibble == 0) return false;  // more nibbles than the length needs
    length_minus_one |= std::size_t{nibble} << (4 * i);
  }
  const std::size_t length = length_minus_one + 1;
  const bool uncompressed = !last && in_.take(1) == 1;
  if (in_.overrun() || !start_output(length)) return false;
  if (uncompressed) return copy_uncompressed(length);
  return read_compressed_header() && decode_commands(length);
}

// A metadata meta-block: a reserved bit, MSKIPBYTES, MSKIPLEN - 1, padding, then the bytes skipped.
bool Decoder::skip_metadata() {
  in_.refill();
  if (in_.take(1) != 0) return false;
  const unsigned length_bytes = in_.take(2);
  std::size_t length = 0;
  for (unsigned i = 0; i < length_bytes; ++i) {
    const std::uint32_t byte = in_.take(8);
    if (length_bytes > 1 && i + 1 == length_bytes && byte == 0) return false;
    length |= std::size_t{byte} << (8 * i);
  }
  if (length_bytes > 0) ++length;
  if (!in_.skip_to_byte_boundary()) return false;
  in_.take_bytes(length);
  return !in_.overrun();
}

bool Decoder::start_output(std::size_t length) {
  if (length > max_size_ - pos_) return false;
  meta_block_end_ = pos_ + length;
  make_room(std::min(length, std::max(kEagerMinimum, in_.bytes_left() * kEagerRatio)));
  return true;
}

// Room for the next `bytes` of the meta-block (and the slack), growing geometrically up to its end.
void Decoder::make_room(std::size_t bytes) {
  const std::size_t needed = pos_ + std::min(bytes, meta_block_end_ - pos_) + kSlack;
  if (out_.size() >= needed) return;
  out_.resize(std::min(std::max(needed, 2 * out_.size()), meta_block_end_ + kSlack));
}

bool Decoder::copy_uncompressed(std::size_t length) {
  if (!in_.skip_to_byte_boundary()) return false;
  const std::span<const std::uint8_t> bytes = in_.take_bytes(length);
  if (in_.overrun()) return false;
  make_room(length);
  std::memcpy(out_.data() + pos_, bytes.data(), length);
  pos_ += length;
  return true;
}

// https://www.rfc-editor.org/rfc/rfc7932#section-9.2
// NBLTYPES and NTREES: 1 to 256 in a variable-length code.
std::uint32_t Decoder::read_count_of_types() {
  in_.refill();
  if (in_.take(1) == 0) return 1;
  const unsigned bits = in_.take(3);
  if (bits == 0) return 2;
  return (1u << bits) + in_.take(bits) + 1;
}

bool Decoder::read_block_category(BlockCategory& category) {
  category = BlockCategory{};
  category.types = read_count_of_types();
  if (category.types < 2) return true;
  const std::optional<std::uint32_t> type_code = read_prefix_code(in_, category.types + 2, codes_);
  if (!type_code) return false;
  const std::optional<std::uint32_t> count_code = read_prefix_code(in_, kBlockCountAlphabetSize, codes_);
  if (!count_code) return false;
  category.type_code = *type_code;
  category.count_code = *count_code;
  category.remaining = read_block_count(category);
  return true;
}

std::uint64_t Decoder::read_block_count(const BlockCategory& category) {
  in_.refill();
  const LengthCode code = internal::kBlockCountCodes[read_symbol(codes_.data() + category.count_code, in_)];
  in_.refill();
  return code.base + in_.take(code.extra_bits);
}

// https://www.rfc-editor.org/rfc/rfc7932#section-7.3
bool Decoder::read_context_map(std::span<std::uint8_t> map, std::uint32_t trees) {
  std::fill(map.begin(), map.end(), 0);
  if (trees < 2) return true;
  in_.refill();
  const std::uint32_t max_run_prefix = in_.take(1) == 1 ? in_.take(4) + 1 : 0;  // RLEMAX
  const std::size_t mark = codes_.size();
  const std::optional<std::uint32_t> code = read_prefix_code(in_, trees + max_run_prefix, codes_);
  if (!code) return false;
  const CodeEntry* table = codes_.data() + *code;
  const std::size_t size = map.size();
  for (std::size_t i = 0; i < size;) {
    in_.refill();
    const std::uint32_t symbol = read_symbol(table, in_);
    if (symbol == 0) {
      ++i;
    } else if (symbol <= max_run_prefix) {  // a run of zeros
      const std::size_t run = (std::size_t{1} << symbol) + in_.take(symbol);
      if (run > size - i) return false;
      i += run;
    } else {
      map[i++] = static_cast<std::uint8_t>(symbol - max_run_prefix);
    }
  }
  codes_.truncate(mark);
  if (in_.read(1) == 1) {  // inverse move-to-front
    std::array<std::uint8_t, 256> recent = kIdentityOrder;
    for (std::uint8_t& value : map) {
      const std::uint8_t index = value;
      value = recent[index];
      std::memmove(recent.data() + 1, recent.data(), index);
      recent[0] = value;
    }
  }
  return true;
}

bool Decoder::read_codes(std::uint32_t count, std::uint32_t alphabet_size, std::span<std::uint32_t> offsets) {
  for (std::uint32_t& offset : offsets.first(count)) {
    const std::optional<std::uint32_t> code = read_prefix_code(in_, alphabet_size, codes_);
    if (!code) return false;
    offset = *code;
  }
  return true;
}

// https://www.rfc-editor.org/rfc/rfc7932#section-9.2
bool Decoder::read_compressed_header() {
  codes_.truncate(0);
  if (!read_block_category(literals_) || !read_block_category(commands_) || !read_block_category(distances_)) {
    return false;
  }
  in_.refill();
  const std::uint32_t postfix_bits = in_.take(2);
  const std::uint32_t direct_codes = in_.take(4) << postfix_bits;
  for (std::uint32_t type = 0; type < literals_.types; ++type)
    context_modes_[type] = static_cast<std::uint8_t>(in_.read(2));

  const std::uint32_t literal_trees = read_count_of_types();
  literal_context_map_.resize(std::size_t{kLiteralContexts} * literals_.types);
  if (!read_context_map(literal_context_map_, literal_trees)) return false;
  const std::uint32_t distance_trees = read_count_of_types();
  if (!read_context_map(std::span(distance_context_map_).first(kDistanceContexts * distances_.types), distance_trees)) {
    return false;
  }
  const std::uint32_t distance_alphabet_size = kRingDistanceCodes + direct_codes + (48u << postfix_bits);
  if (!read_codes(literal_trees, 256, literal_codes_) ||
      !read_codes(commands_.types, internal::kCommandAlphabetSize, command_codes_) ||
      !read_codes(distance_trees, distance_alphabet_size, distance_codes_) || in_.overrun()) {
    return false;
  }
  set_distance_codes(postfix_bits, direct_codes);
  select_literal_block();
  select_command_block();
  select_distance_block();
  return true;
}

// https://www.rfc-editor.org/rfc/rfc7932#section-4
void Decoder::set_distance_codes(std::uint32_t postfix_bits, std::uint32_t direct_codes) {
  postfix_bits_ = postfix_bits;
  const std::uint32_t first_long = kRingDistanceCodes + direct_codes;
  const std::uint32_t end = first_long + (48u << postfix_bits);
  for (std::uint32_t symbol = kRingDistanceCodes; symbol < first_long; ++symbol) {
    distance_values_[symbol] = {symbol - kRingDistanceCodes + 1, 0};
  }
  const std::uint32_t postfix_mask = (1u << postfix_bits) - 1;
  for (std::uint32_t symbol = first_long; symbol < end; ++symbol) {
    const std::uint32_t code = symbol - first_long;
    const std::uint32_t extra_bits = 1 + (code >> (postfix_bits + 1));
    const std::uint32_t offset = ((2 + ((code >> postfix_bits) & 1)) << extra_bits) - 4;
    distance_values_[symbol] = {(offset << postfix_bits) + (code & postfix_mask) + direct_codes + 1,
                                static_cast<std::uint8_t>(extra_bits)};
  }
}

// https://www.rfc-editor.org/rfc/rfc7932#section-6
// Block type code 0 is the previous type, 1 the current one plus one, n the type n - 2.
void Decoder::switch_block(BlockCategory& category) {
  in_.refill();
  const std::uint32_t symbol = read_symbol(codes_.data() + category.type_code, in_);
  std::uint32_t type = symbol == 0 ? category.previous : symbol == 1 ? category.current + 1 : symbol - 2;
  if (type >= category.types) type -= category.types;
  category.previous = category.current;
  category.current = type;
  category.remaining = read_block_count(category);
}

void Decoder::select_literal_block() {
  const std::uint32_t type = literals_.current;
  context_lookup_ = internal::kContextLookups[context_modes_[type]].data();
  const std::uint8_t* map = literal_context_map_.data() + std::size_t{kLiteralContexts} * type;
  for (unsigned context = 0; context < kLiteralContexts; ++context) {
    literal_tables_[context] = codes_.data() + literal_codes_[map[context]];
  }
}

void Decoder::select_command_block() { command_table_ = codes_.data() + command_codes_[commands_.current]; }

void Decoder::select_distance_block() {
  const std::uint8_t* map = distance_context_map_.data() + std::size_t{kDistanceContexts} * distances_.current;
  for (unsigned context = 0; context < kDistanceContexts; ++context) {
    distance_tables_[context] = codes_.data() + distance_codes_[map[context]];
  }
}

// https://www.rfc-editor.org/rfc/rfc7932#section-9.3
// Commands until the meta-block's `length` bytes are out: insert-and-copy lengths, the literals,
// then (unless the literals complete the meta-block) a distance and the copy it names. Every
// command writes a byte or reads a bit: only a dictionary word can come out empty, cut away by its
// transform, and the words that such transforms reach lie farther than any distance read without
// extra bits (the ring's, and the direct codes up to 120). So the loop ends within the input.
bool Decoder::decode_commands(std::size_t length) {
  std::size_t remaining = length;
  for (;;) {
    if (commands_.remaining == 0) {
      switch_block(commands_);
      select_command_block();
    }
    --commands_.remaining;
    // One refill covers the symbol (15 bits at most) and extra bits of up to 41 bits in all.
    in_.refill();
    const CommandCode command = internal::kCommandCodes[read_symbol(command_table_, in_)];
    if (command.insert_bits + command.copy_bits > BitReader::kBitsAfterRefill - internal::kMaxCodeLength) {
      in_.refill();
    }
    const std::uint32_t insert = command.insert_base + in_.take(command.insert_bits);
    const std::uint32_t copy = command.copy_base + in_.take(command.copy_bits);
    if (insert > remaining) return false;
    // What the command can write: its literals, then a copy or a transformed word.
    const std::size_t room = std::size_t{insert} + std::max<std::size_t>(copy, internal::kMaxTransformedWordLength);
    if (out_.size() - pos_ < room + kSlack) make_room(room);
    decode_literals(insert);
    remaining -= insert;
    if (remaining == 0) break;

    std::size_t distance = 0;
    bool remembered = true;  // whether the distance joins the ring of last distances
    if (command.implicit_distance) {
      distance = ring_[(ring_next_ - 1) & 3];
      remembered = false;
    } else {
      if (distances_.remaining == 0) {
        switch_block(distances_);
        select_distance_block();
      }
      --distances_.remaining;
      in_.refill();
      const std::uint32_t symbol = read_symbol(distance_tables_[command.distance_context], in_);
      if (symbol < kRingDistanceCodes) {
        const std::size_t last = ring_[(ring_next_ - 1 - internal::kRingDistanceIndex[symbol]) & 3];
        const int delta = internal::kRingDistanceDelta[symbol];
        if (delta < 0 && last <= static_cast<std::size_t>(-delta)) return false;  // not a positive distance
        distance = last + delta;
        remembered = symbol != 0;
      } else {
        // The symbol and its at most 24 extra bits share the refill before it.
        const DistanceCode code = distance_values_[symbol];
        distance = code.base + (std::size_t{in_.take(code.extra_bits)} << postfix_bits_);
      }
    }

    const std::size_t max_distance = std::min(pos_, max_backward_);
    if (distance > max_distance) {
      // Beyond the output so far: a word of the static dictionary, which the ring does not keep.
      if (!copy_dictionary_word(copy, distance - max_distance - 1, remaining)) return false;
    } else {
      if (remembered) ring_[ring_next_++ & 3] = distance;
      if (copy > remaining) return false;
      copy_match(distance, copy);
      remaining -= copy;
    }
    if (in_.overrun()) return false;
    if (remaining == 0) break;
  }
  return !in_.overrun();
}

// https://www.rfc-editor.org/rfc/rfc7932#section-7.1
// Each literal's code is chosen by its block type and the context of the two bytes before it (zero
// before the start of the stream).
void Decoder::decode_literals(std::uint32_t count) {
  std::uint8_t* out = out_.data() + pos_;
  std::array<std::uint8_t, 2> previous = {pos_ > 0 ? out[-1] : std::uint8_t{0}, pos_ > 1 ? out[-2] : std::uint8_t{0}};
  pos_ += count;
  while (count > 0) {
    if (literals_.remaining == 0) {
      switch_block(literals_);
      select_literal_block();
    }
    const auto run = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, literals_.remaining));
    literals_.remaining -= run;
    decode_literal_run(in_, out, run, previous, context_lookup_, literal_tables_.data());
    out += run;
    count -= run;
  }
}

void Decoder::copy_match(std::size_t distance, std::uint32_t length) {
  std::uint8_t* out = out_.data() + pos_;
  const std::uint8_t* from = out - distance;
  if (distance >= 16) {
    // The source of each 16-byte step lies wholly before its destination.
    for (std::uint32_t i = 0; i < length; i += 16) std::memcpy(out + i, from + i, 16);
  } else if (distance == 1) {
    std::memset(out, from[0], length);
  } else {
    for (std::uint32_t i = 0; i < length; ++i) out[i] = from[i];
  }
  pos_ += length;
}

// https://www.rfc-editor.org/rfc/rfc7932#section-8
// The copy length is the word's length; the address picks the word of that length and the
// transform applied to it.
bool Decoder::copy_dictionary_word(std::uint32_t length, std::size_t address, std::size_t& remaining) {
  if (length < kMinWordLength || length > kMaxWordLength) return false;
  const unsigned index_bits = kWordIndexBits[length];
  const std::size_t transform = address >> index_bits;
  if (transform >= internal::kTransformCount) return false;
  const std::size_t index = address & ((std::size_t{1} << index_bits) - 1);
  const std::span<const std::uint8_t> word(kDictionary + kWordOffsets[length] + index * length, length);
  std::array<std::uint8_t, internal::kMaxTransformedWordLength> transformed;
  const std::size_t written = internal::transform_word(transform, word, transformed.data());
  if (written > remaining) return false;
  std::memcpy(out_.data() + pos_, transformed.data(), written);
  pos_ += written;
  remaining -= written;
  if (statistics_ != nullptr) {
    ++statistics_->dictionary_references;
    statistics_->transforms_used.set(transform);
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stream, std::size_t max_size,
                                                DecodeStatistics* statistics) {
  if (statistics != nullptr) *statistics = {};
  Decoder decoder(stream, max_size, statistics);
  if (!decoder.decode_stream()) return std::nullopt;
  return std::move(decoder).output();
}

}  // namespace virel::brotli
