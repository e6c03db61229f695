// Implementation detail of the Brotli decoder (brotli_stream.h): prefix codes.
//
// A code is read from the stream in its simple or complex form (RFC 7932 sections 3.4 and 3.5) and
// becomes a two-level lookup table, as in zlib: the first 8 bits of the input index the root table,
// whose entry is either the symbol or a link to a second-level table for the longer codes. The
// tables of one meta-block's codes share one arena, so that reading a meta-block header allocates
// nothing once the arenas have grown.
//
//   CodeArena arena;
//   const std::optional<std::uint32_t> code = read_prefix_code(in, 256, arena);
//   in.refill();
//   const std::uint32_t literal = read_symbol(arena.data() + *code, in);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/assets/internal/brotli_bit_reader.h"

namespace virel::brotli::internal {

// A symbol and the length of its code; or, in a root table when `bits` exceeds kRootBits, a link
// to the second-level table `value` entries after the root, indexed by the next `bits - kRootBits`
// input bits.
struct CodeEntry {
  std::uint8_t bits;
  std::uint8_t unused;  // no padding, so that an entry is written with one store
  std::uint16_t value;
};

inline constexpr unsigned kRootBits = 8;
inline constexpr unsigned kMaxCodeLength = 15;

// The tables of many codes, one after another; a code is known by the offset of its root table.
// Entries are handed out uninitialised, since every table is written whole: codes are complete.
class CodeArena {
 public:
  // Room for `count` more entries; returns the offset of the first.
  std::uint32_t allocate(std::size_t count) {
    if (count > capacity_ - size_) grow(count);
    const auto offset = static_cast<std::uint32_t>(size_);
    size_ += count;
    return offset;
  }
  // Gives back every entry from `size` on.
  void truncate(std::size_t size) { size_ = size; }
  std::size_t size() const { return size_; }
  CodeEntry* data() { return entries_.get(); }
  const CodeEntry* data() const { return entries_.get(); }

 private:
  void grow(std::size_t count);

  std::unique_ptr<CodeEntry[]> entries_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// https://www.rfc-editor.org/rfc/rfc7932#section-3.4
// Reads one prefix code over `alphabet_size` symbols (2 to 704) and appends its table; nothing when
// the code is malformed. The caller checks for a read past the input afterwards.
std::optional<std::uint32_t> read_prefix_code(BitReader& in, std::uint32_t alphabet_size, CodeArena& arena);

// Decodes one symbol of a table with kRootBits root bits; refill() must have come first.
inline std::uint32_t read_symbol(const CodeEntry* table, BitReader& in) {
  const std::uint64_t bits = in.peek();
  CodeEntry entry = table[bits & ((1u << kRootBits) - 1)];
  if (entry.bits > kRootBits) [[unlikely]] {
    in.drop(kRootBits);
    entry = table[entry.value + ((bits >> kRootBits) & ((1u << (entry.bits - kRootBits)) - 1))];
  }
  in.drop(entry.bits);
  return entry.value;
}

}  // namespace virel::brotli::internal
