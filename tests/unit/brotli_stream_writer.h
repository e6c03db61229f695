// Brotli streams written field by field (RFC 7932), for what libbrotli's encoder never writes:
// every literal context mode, every word transform, block switches of all three categories,
// metadata, and the malformed fields a decoder must refuse. The tests decode each with libbrotli
// and with ours and compare; a field written wrongly here shows up as both failing.
//
//   BitWriter out;
//   write_window(out, 22);
//   write_meta_block_length(out, /*last=*/true, 3);
//   ...
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/assets/internal/brotli_tables.h"

namespace virel::testing {

class BitWriter {
 public:
  // The low `count` bits of `value`, least significant first.
  void put(std::uint64_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i, ++bits_) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | ((value >> i) & 1) << (bits_ % 8));
    }
  }
  // Up to the next byte boundary with `bit`.
  void pad(unsigned bit = 0) {
    while (bits_ % 8 != 0) put(bit, 1);
  }
  void put_bytes(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) put(byte, 8);
  }
  // Every bit `other` holds, in order.
  void append(const BitWriter& other) {
    if (bits_ % 8 == 0) {
      bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
      bits_ += other.bits_;
      return;
    }
    for (std::size_t bit = 0; bit < other.bits_; ++bit) put(other.bytes_[bit / 8] >> (bit % 8), 1);
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t bits_ = 0;
};

// A prefix code to write symbols with, and its definition as the stream carries it.
class PrefixCode {
 public:
  // https://www.rfc-editor.org/rfc/rfc7932#section-3.4
  // One to four symbols; four get two bits each.
  static PrefixCode simple(std::uint32_t alphabet_size, std::vector<std::uint16_t> symbols) {
    PrefixCode code(alphabet_size);
    code.listed_ = symbols;
    const std::array<std::array<std::uint8_t, 4>, 4> lengths = {{{0}, {1, 1}, {1, 2, 2}, {2, 2, 2, 2}}};
    for (std::size_t i = 0; i < symbols.size(); ++i) code.lengths_.at(symbols[i]) = lengths.at(symbols.size() - 1)[i];
    code.assign_codes();
    return code;
  }

  // https://www.rfc-editor.org/rfc/rfc7932#section-3.5
  // Every symbol of the alphabet, the first ones one bit shorter where the size is no power of two.
  static PrefixCode complete(std::uint32_t alphabet_size) {
    PrefixCode code(alphabet_size);
    const auto bits = static_cast<std::uint8_t>(std::bit_width(alphabet_size - 1));
    const std::uint32_t shorter = (1u << bits) - alphabet_size;
    for (std::uint32_t symbol = 0; symbol < alphabet_size; ++symbol) {
      code.lengths_[symbol] = static_cast<std::uint8_t>(symbol < shorter ? bits - 1 : bits);
    }
    code.assign_codes();
    return code;
  }

  void write_definition(BitWriter& out) const {
    if (!listed_.empty()) {
      out.put(1, 2);
      out.put(listed_.size() - 1, 2);
      for (const std::uint16_t symbol : listed_) out.put(symbol, std::bit_width(alphabet_size_ - 1));
      if (listed_.size() == 4) out.put(0, 1);  // tree-select: two bits each
      return;
    }
    // The code length code: one bit for each of the two lengths in use (or an empty code for the
    // only one), written in the format's order of code lengths with the fixed code of lengths.
    const std::uint8_t longest = *std::max_element(lengths_.begin(), lengths_.end());
    const std::uint8_t shortest = *std::min_element(lengths_.begin(), lengths_.end());
    constexpr std::array<std::uint8_t, 18> kOrder = {1, 2, 3, 4, 0, 5, 17, 6, 16, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    out.put(0, 2);  // HSKIP 0
    unsigned written = 0;
    for (const std::uint8_t length : kOrder) {
      const bool used = length == longest || length == shortest;
      out.put(used ? 7 : 0, used ? 4 : 2);  // 0111 is the length 1, 00 the length 0
      if (used && ++written == 2) break;    // the code is complete
    }
    if (shortest == longest) return;  // every symbol has the one length: no bits per symbol
    for (const std::uint8_t length : lengths_) out.put(length == longest ? 1 : 0, 1);
  }

  void write(BitWriter& out, std::uint32_t symbol) const {
    const unsigned length = lengths_.at(symbol);
    if (length == 0 && listed_.size() != 1) throw std::logic_error("the symbol has no code");
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) reversed |= ((codes_[symbol] >> i) & 1) << (length - 1 - i);
    out.put(reversed, length);
  }

 private:
  explicit PrefixCode(std::uint32_t alphabet_size)
      : alphabet_size_(alphabet_size), lengths_(alphabet_size), codes_(alphabet_size) {}

  // https://www.rfc-editor.org/rfc/rfc7932#section-3.2
  void assign_codes() {
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= 15; ++length, code <<= 1) {
      for (std::uint32_t symbol = 0; symbol < alphabet_size_; ++symbol) {
        if (lengths_[symbol] == length) codes_[symbol] = code++;
      }
    }
  }

  std::uint32_t alphabet_size_;
  std::vector<std::uint16_t> listed_;  // the simple form's symbols, in their order
  std::vector<std::uint8_t> lengths_;
  std::vector<std::uint32_t> codes_;
};

// https://www.rfc-editor.org/rfc/rfc7932#section-9.1
inline void write_window(BitWriter& out, unsigned window_bits) {
  if (window_bits == 16) {
    out.put(0, 1);
  } else if (window_bits >= 18) {
    out.put(1, 1);
    out.put(window_bits - 17, 3);
  } else {
    out.put(1, 1);
    out.put(0, 3);
    out.put(window_bits == 17 ? 0 : window_bits - 8, 3);
  }
}

// https://www.rfc-editor.org/rfc/rfc7932#section-9.2
// ISLAST (and ISLASTEMPTY 0), MNIBBLES, MLEN - 1 and, when not last, ISUNCOMPRESSED.
inline void write_meta_block_length(BitWriter& out, bool last, std::size_t length, bool uncompressed = false) {
  out.put(last, 1);
  if (last) out.put(0, 1);
  const std::size_t value = length - 1;
  const unsigned nibbles = value < (1u << 16) ? 4 : value < (1u << 20) ? 5 : 6;
  out.put(nibbles - 4, 2);
  out.put(value, 4 * nibbles);
  if (!last) out.put(uncompressed, 1);
}

inline void write_last_empty(BitWriter& out) {
  out.put(1, 1);
  out.put(1, 1);
  out.pad();
}

// NBLTYPES and NTREES.
inline void write_type_count(BitWriter& out, std::uint32_t count) {
  if (count == 1) {
    out.put(0, 1);
    return;
  }
  out.put(1, 1);
  const auto bits = static_cast<unsigned>(std::bit_width(count - 1) - 1);
  out.put(bits, 3);
  out.put(count - 1 - (1u << bits), bits);
}

// A value of one of the format's length code tables: its code and extra bits.
struct CodedValue {
  std::uint32_t code;
  std::uint32_t extra;
  unsigned extra_bits;
};

template <std::size_t N>
CodedValue code_of(const std::array<brotli::internal::LengthCode, N>& table, std::uint32_t value) {
  for (std::uint32_t code = N; code-- > 0;) {
    if (table[code].base <= value) return {code, value - table[code].base, table[code].extra_bits};
  }
  throw std::logic_error("no code for the value");
}

inline void write_block_count(BitWriter& out, const PrefixCode& code, std::uint32_t count) {
  const CodedValue coded = code_of(brotli::internal::kBlockCountCodes, count);
  code.write(out, coded.code);
  out.put(coded.extra, coded.extra_bits);
}

// https://www.rfc-editor.org/rfc/rfc7932#section-5
// An insert-and-copy command; with `implicit_distance`, one that reuses the last distance.
inline void write_command(BitWriter& out, const PrefixCode& code, std::uint32_t insert, std::uint32_t copy,
                          bool implicit_distance = false) {
  const CodedValue insert_code = code_of(brotli::internal::kInsertLengthCodes, insert);
  const CodedValue copy_code = code_of(brotli::internal::kCopyLengthCodes, copy);
  const std::uint32_t insert_range = insert_code.code >> 3;
  const std::uint32_t copy_range = copy_code.code >> 3;
  constexpr std::uint32_t kCells[3][3] = {{2, 3, 6}, {4, 5, 8}, {7, 9, 10}};
  std::uint32_t cell = kCells[insert_range][copy_range];
  if (implicit_distance) {
    if (insert_range != 0 || copy_range > 1)
      throw std::logic_error("no command reuses the distance with these lengths");
    cell = copy_range;
  }
  code.write(out, cell * 64 + (insert_code.code & 7) * 8 + (copy_code.code & 7));
  out.put(insert_code.extra, insert_code.extra_bits);
  out.put(copy_code.extra, copy_code.extra_bits);
}

// https://www.rfc-editor.org/rfc/rfc7932#section-4
// A distance as a code past the ring codes, with NPOSTFIX and NDIRECT 0.
inline void write_distance(BitWriter& out, const PrefixCode& code, std::size_t distance) {
  const std::size_t shifted = distance + 3;
  const auto extra_bits = static_cast<unsigned>(std::bit_width(shifted) - 2);
  const std::size_t odd = (shifted >> extra_bits) - 2;
  code.write(out, static_cast<std::uint32_t>(16 + 2 * (extra_bits - 1) + odd));
  out.put(shifted & ((std::size_t{1} << extra_bits) - 1), extra_bits);
}

// https://www.rfc-editor.org/rfc/rfc7932#section-7.3
// Without runs of zeros or move-to-front, every value with the complete code of the trees.
inline void write_context_map(BitWriter& out, std::span<const std::uint8_t> map, std::uint32_t trees) {
  if (trees < 2) return;
  out.put(0, 1);  // RLEMAX 0
  const PrefixCode code = PrefixCode::complete(trees);
  code.write_definition(out);
  for (const std::uint8_t value : map) code.write(out, value);
  out.put(0, 1);  // no inverse move-to-front
}

// One category's block types and the codes of its block switches.
struct BlockTypes {
  std::uint32_t types = 1;
  std::optional<PrefixCode> type_code;  // with two types or more
  std::optional<PrefixCode> count_code;
  std::uint32_t first_count = 0;
};

// https://www.rfc-editor.org/rfc/rfc7932#section-9.2
// What a compressed meta-block header holds after its length.
struct CompressedHeader {
  std::array<BlockTypes, 3> categories;  // literals, commands, distances
  std::uint32_t postfix_bits = 0;
  std::uint32_t direct_codes = 0;  // NDIRECT >> NPOSTFIX, as stored
  std::vector<std::uint8_t> context_modes = {0};
  std::uint32_t literal_trees = 1;
  std::vector<std::uint8_t> literal_map;
  std::uint32_t distance_trees = 1;
  std::vector<std::uint8_t> distance_map;
  std::vector<PrefixCode> literal_codes;
  std::vector<PrefixCode> command_codes;
  std::vector<PrefixCode> distance_codes;

  void write(BitWriter& out) const {
    for (const BlockTypes& category : categories) {
      write_type_count(out, category.types);
      if (category.types < 2) continue;
      category.type_code->write_definition(out);
      category.count_code->write_definition(out);
      write_block_count(out, *category.count_code, category.first_count);
    }
    out.put(postfix_bits, 2);
    out.put(direct_codes, 4);
    for (const std::uint8_t mode : context_modes) out.put(mode, 2);
    write_type_count(out, literal_trees);
    write_context_map(out, literal_map, literal_trees);
    write_type_count(out, distance_trees);
    write_context_map(out, distance_map, distance_trees);
    for (const auto* codes : {&literal_codes, &command_codes, &distance_codes}) {
      for (const PrefixCode& code : *codes) code.write_definition(out);
    }
  }
};

// The header of a meta-block with one block type and one code per category.
inline CompressedHeader single_code_header(PrefixCode literal, PrefixCode command, PrefixCode distance) {
  CompressedHeader header;
  header.literal_codes.push_back(std::move(literal));
  header.command_codes.push_back(std::move(command));
  header.distance_codes.push_back(std::move(distance));
  return header;
}

}  // namespace virel::testing
