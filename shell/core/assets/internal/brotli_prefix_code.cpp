#include "core/assets/internal/brotli_prefix_code.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "core/assets/internal/brotli_tables.h"

namespace virel::brotli::internal {
namespace {

// The codes of the code lengths are at most 5 bits long: one table level.
constexpr unsigned kCodeLengthCodes = 18;
constexpr unsigned kCodeLengthRootBits = 5;

// https://www.rfc-editor.org/rfc/rfc7932#section-3.5
// The order in which the code lengths of the code length alphabet are stored.
constexpr std::array<std::uint8_t, kCodeLengthCodes> kCodeLengthOrder = {1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                                         7, 8, 9, 10, 11, 12, 13, 14, 15};
// Those lengths have a fixed variable-length code (00, 0111, 011, 10, 01, 1111 for 0..5, read right
// to left): for the next four input bits, how many of them the length takes and its value.
constexpr std::array<std::uint8_t, 16> kLengthOfLengthBits = {2, 2, 2, 3, 2, 2, 2, 4, 2, 2, 2, 3, 2, 2, 2, 4};
constexpr std::array<std::uint8_t, 16> kLengthOfLengthValue = {0, 4, 3, 2, 0, 4, 3, 1, 0, 4, 3, 2, 0, 4, 3, 5};

constexpr unsigned kRepeatPrevious = 16;  // repeat the previous non-zero length
constexpr unsigned kInitialPreviousLength = 8;

using LengthCounts = std::array<std::uint16_t, kMaxCodeLength + 1>;

constexpr std::array<std::uint8_t, 256> make_byte_reversals() {
  std::array<std::uint8_t, 256> reversed{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned bit = 0; bit < 8; ++bit) reversed[byte] |= ((byte >> bit) & 1) << (7 - bit);
  }
  return reversed;
}
constexpr std::array<std::uint8_t, 256> kByteReversals = make_byte_reversals();

// The low `length` (at most 16) bits of `code` in reverse order.
std::uint32_t reverse_bits(std::uint32_t code, unsigned length) {
  const std::uint32_t reversed = (std::uint32_t{kByteReversals[code & 0xFF]} << 8) | kByteReversals[(code >> 8) & 0xFF];
  return reversed >> (16 - length);
}

// https://www.rfc-editor.org/rfc/rfc7932#section-3.2
// The table of a complete prefix code, given its symbols in canonical order (by code length, then
// by value) and the number of codes of each length. A single symbol gets an empty code.
std::uint32_t build_code_table(const LengthCounts& count, std::span<const std::uint16_t> sorted, unsigned root_bits,
                               CodeArena& arena) {
  const std::uint32_t root_size = 1u << root_bits;
  const std::uint32_t root = arena.allocate(root_size);
  CodeEntry* table = arena.data() + root;
  unsigned max_length = kMaxCodeLength;
  while (max_length > 0 && count[max_length] == 0) --max_length;
  if (sorted.size() == 1) max_length = 0;

  // The codes up to the root's length fill the first 2^filled entries, which then repeat: an index
  // is decided by its low bits. The stream holds each code most significant bit first, so an index
  // is the code reversed.
  const unsigned filled = std::min(root_bits, max_length);
  std::uint32_t code = 0;
  unsigned next = 0;
  if (sorted.size() == 1) table[0] = {0, 0, sorted[0]};
  for (unsigned length = 1; length <= filled; ++length, code <<= 1) {
    for (unsigned i = 0; i < count[length]; ++i, ++code, ++next) {
      for (std::uint32_t index = reverse_bits(code, length); index < (1u << filled); index += 1u << length) {
        table[index] = {static_cast<std::uint8_t>(length), 0, sorted[next]};
      }
    }
  }
  for (std::uint32_t size = 1u << filled; size < root_size; size *= 2) {
    std::memcpy(table + size, table, size * sizeof(CodeEntry));
  }

  // Longer codes: one second-level table per root prefix, as wide as the codes that share it need.
  LengthCounts left = count;
  std::uint32_t prefix = root_size;  // none yet
  std::uint32_t second = 0;
  unsigned second_bits = 0;
  for (unsigned length = root_bits + 1; length <= max_length; ++length, code <<= 1) {
    for (unsigned i = 0; i < count[length]; ++i, ++code, ++next) {
      const std::uint32_t reversed = reverse_bits(code, length);
      if ((reversed & (root_size - 1)) != prefix) {
        prefix = reversed & (root_size - 1);
        second_bits = length - root_bits;
        int room = 1 << second_bits;
        while (second_bits + root_bits < max_length) {
          room -= left[second_bits + root_bits];
          if (room <= 0) break;
          ++second_bits;
          room <<= 1;
        }
        second = arena.allocate(std::size_t{1} << second_bits);
        arena.data()[root + prefix] = {static_cast<std::uint8_t>(root_bits + second_bits), 0,
                                       static_cast<std::uint16_t>(second - root)};
      }
      CodeEntry* entries = arena.data() + second;
      for (std::uint32_t index = reversed >> root_bits; index < (1u << second_bits);
           index += 1u << (length - root_bits)) {
        entries[index] = {static_cast<std::uint8_t>(length - root_bits), 0, sorted[next]};
      }
      --left[length];
    }
  }
  return root;
}

// The used symbols, listed in increasing order with their code lengths, in canonical order.
std::span<const std::uint16_t> canonical_order(std::span<const std::uint16_t> symbols,
                                               std::span<const std::uint8_t> lengths, const LengthCounts& count,
                                               std::span<std::uint16_t> sorted) {
  std::array<std::uint16_t, kMaxCodeLength + 1> start{};
  for (unsigned length = 1; length < kMaxCodeLength; ++length) start[length + 1] = start[length] + count[length];
  for (std::size_t i = 0; i < symbols.size(); ++i) sorted[start[lengths[i]]++] = symbols[i];
  return sorted.first(symbols.size());
}

std::optional<std::uint32_t> read_simple_code(BitReader& in, std::uint32_t alphabet_size, CodeArena& arena) {
  const auto symbol_bits = static_cast<unsigned>(std::bit_width(alphabet_size - 1));
  const unsigned count = in.read(2) + 1;
  std::array<std::uint16_t, 4> symbols{};
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t symbol = in.read(symbol_bits);
    if (symbol >= alphabet_size) return std::nullopt;
    if (std::find(symbols.begin(), symbols.begin() + i, symbol) != symbols.begin() + i) return std::nullopt;
    symbols[i] = static_cast<std::uint16_t>(symbol);
  }
  // The lengths follow the order the symbols are listed in; codes of equal length go by value.
  std::array<std::uint8_t, 4> lengths = {1, 1, 0, 0};
  if (count == 3) lengths = {1, 2, 2, 0};
  if (count == 4)
    lengths = in.read(1) == 0 ? std::array<std::uint8_t, 4>{2, 2, 2, 2} : std::array<std::uint8_t, 4>{1, 2, 3, 3};
  std::array<unsigned, 4> order = {0, 1, 2, 3};
  std::sort(order.begin(), order.begin() + count, [&](unsigned a, unsigned b) {
    return lengths[a] != lengths[b] ? lengths[a] < lengths[b] : symbols[a] < symbols[b];
  });
  LengthCounts counts{};
  std::array<std::uint16_t, 4> sorted{};
  for (unsigned i = 0; i < count; ++i) {
    sorted[i] = symbols[order[i]];
    ++counts[lengths[order[i]]];
  }
  return build_code_table(counts, std::span(sorted).first(count), kRootBits, arena);
}

// The code of the code length alphabet; its table is appended to `arena`. Nothing when its lengths
// form neither a complete code nor a single symbol.
std::optional<std::uint32_t> read_length_code(BitReader& in, unsigned skipped, CodeArena& arena) {
  std::array<std::uint8_t, kCodeLengthCodes> lengths{};
  LengthCounts count{};
  int space = 32;
  unsigned used = 0;
  for (unsigned i = skipped; i < kCodeLengthCodes; ++i) {
    in.refill();
    const auto next = static_cast<unsigned>(in.peek() & 15);
    in.drop(kLengthOfLengthBits[next]);
    const std::uint8_t length = kLengthOfLengthValue[next];
    lengths[kCodeLengthOrder[i]] = length;
    if (length != 0) {
      space -= 32 >> length;
      ++used;
      ++count[length];
      if (space <= 0) break;
    }
  }
  if (used != 1 && space != 0) return std::nullopt;
  std::array<std::uint16_t, kCodeLengthCodes> symbols;
  std::array<std::uint8_t, kCodeLengthCodes> used_lengths;
  unsigned listed = 0;
  for (std::uint16_t symbol = 0; symbol < kCodeLengthCodes; ++symbol) {
    if (lengths[symbol] == 0) continue;
    symbols[listed] = symbol;
    used_lengths[listed++] = lengths[symbol];
  }
  std::array<std::uint16_t, kCodeLengthCodes> sorted;
  return build_code_table(count, canonical_order(std::span(symbols).first(listed), used_lengths, count, sorted),
                          kCodeLengthRootBits, arena);
}

// https://www.rfc-editor.org/rfc/rfc7932#section-3.5
std::optional<std::uint32_t> read_complex_code(BitReader& in, unsigned skipped, std::uint32_t alphabet_size,
                                               CodeArena& arena) {
  const std::size_t mark = arena.size();
  const std::optional<std::uint32_t> length_code = read_length_code(in, skipped, arena);
  if (!length_code) return std::nullopt;
  const CodeEntry* length_table = arena.data() + *length_code;

  // The symbols with a code, in increasing order, and their code lengths.
  std::array<std::uint16_t, kCommandAlphabetSize> used;
  std::array<std::uint8_t, kCommandAlphabetSize> used_lengths;
  std::uint32_t listed = 0;
  LengthCounts count{};
  std::uint32_t symbol = 0;
  std::uint32_t previous = kInitialPreviousLength;
  std::uint32_t repeat = 0;         // the length of the current run of repeat codes, in symbols
  std::uint32_t repeat_length = 0;  // what that run repeats
  int space = 32768;
  while (symbol < alphabet_size && space > 0) {
    in.refill();
    const CodeEntry entry = length_table[in.peek() & ((1u << kCodeLengthRootBits) - 1)];
    in.drop(entry.bits);
    const std::uint32_t code = entry.value;
    if (code < kRepeatPrevious) {
      repeat = 0;
      if (code != 0) {
        used[listed] = static_cast<std::uint16_t>(symbol);
        used_lengths[listed++] = static_cast<std::uint8_t>(code);
        previous = code;
        space -= 32768 >> code;
        ++count[code];
      }
      ++symbol;
      continue;
    }
    // Consecutive repeat codes of the same kind make one run: the new count builds on the last.
    const unsigned extra_bits = code == kRepeatPrevious ? 2 : 3;
    const std::uint32_t length = code == kRepeatPrevious ? previous : 0;
    if (repeat_length != length) {
      repeat = 0;
      repeat_length = length;
    }
    const std::uint32_t before = repeat;
    if (repeat > 0) repeat = (repeat - 2) << extra_bits;
    repeat += in.take(extra_bits) + 3;
    const std::uint32_t added = repeat - before;
    if (added > alphabet_size - symbol) return std::nullopt;
    if (length != 0) {
      for (std::uint32_t i = 0; i < added; ++i) {
        used[listed] = static_cast<std::uint16_t>(symbol + i);
        used_lengths[listed++] = static_cast<std::uint8_t>(length);
      }
      space -= static_cast<int>(added * (32768 >> length));
      count[length] = static_cast<std::uint16_t>(count[length] + added);
    }
    symbol += added;
  }
  if (space != 0) return std::nullopt;
  arena.truncate(mark);  // the code length table is no longer needed
  std::array<std::uint16_t, kCommandAlphabetSize> sorted;
  return build_code_table(count, canonical_order(std::span(used).first(listed), used_lengths, count, sorted), kRootBits,
                          arena);
}

}  // namespace

void CodeArena::grow(std::size_t count) {
  const std::size_t capacity = std::max({capacity_ * 2, size_ + count, std::size_t{4096}});
  auto entries = std::make_unique_for_overwrite<CodeEntry[]>(capacity);
  if (size_ > 0) std::memcpy(entries.get(), entries_.get(), size_ * sizeof(CodeEntry));
  entries_ = std::move(entries);
  capacity_ = capacity;
}

std::optional<std::uint32_t> read_prefix_code(BitReader& in, std::uint32_t alphabet_size, CodeArena& arena) {
  const std::uint32_t form = in.read(2);  // 1: simple; otherwise the number of code lengths skipped
  if (form == 1) return read_simple_code(in, alphabet_size, arena);
  return read_complex_code(in, form, alphabet_size, arena);
}

}  // namespace virel::brotli::internal
