// Implementation detail of the Brotli decoder (brotli_stream.h): the bit reader.
//
// A Brotli stream is read least significant bit first (RFC 7932 section 2). The reader keeps up to
// 63 bits in a register and tops it up with one unaligned 8-byte load, so that the decoder's inner
// loops take a symbol and its extra bits with no per-bit bounds check. It never reads outside the
// caller's bytes: the last few are copied into a small zero-padded buffer, and past the end it
// yields zero bits. Whether it ran past the end is asked for at points that bound the work done
// since (each command, each header), so a truncated stream is refused without a test per symbol.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace virel::brotli::internal {

class BitReader {
 public:
  // The bits a caller may take after one refill().
  static constexpr unsigned kBitsAfterRefill = 56;

  explicit BitReader(std::span<const std::uint8_t> bytes) : input_(bytes) { seek_byte(0); }
  // The reader may point into its own tail buffer, so it stays where it was made.
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // Makes at least kBitsAfterRefill bits available.
  void refill() {
    if (next_ > last_load_) [[unlikely]]
      move_to_tail();
    buffer_ |= load_le64(source_ + next_) << count_;
    // Whole bytes only: the bits above count_ are the next load's own, so OR-ing them again is exact.
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }

  // The buffered bits, the next one in bit 0. Only the low `count` of them are meaningful.
  std::uint64_t peek() const { return buffer_; }
  void drop(unsigned count) {
    buffer_ >>= count;
    count_ -= count;
  }
  // Up to 32 bits, which refill() must have made available.
  std::uint32_t take(unsigned count) {
    const auto value = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
    drop(count);
    return value;
  }
  std::uint32_t read(unsigned count) {
    refill();
    return take(count);
  }

  std::size_t bits_consumed() const { return (base_ + next_) * 8 - count_; }
  // Whether more bits were taken than the input holds (the extra ones read as zero). Only loads
  // from the tail can go past the input.
  bool overrun() const { return source_ == tail_.data() && bits_consumed() > input_.size() * 8; }
  // Whole bytes of the input not yet taken.
  std::size_t bytes_left() const {
    const std::size_t consumed = (bits_consumed() + 7) / 8;
    return consumed < input_.size() ? input_.size() - consumed : 0;
  }
  // Whether every bit of the input, and no more, has been taken.
  bool at_end() const { return bits_consumed() == input_.size() * 8; }

  // Moves to the next byte boundary; false when a skipped bit is set (RFC 7932 requires zeros).
  bool skip_to_byte_boundary() {
    const unsigned padding = (8 - bits_consumed() % 8) % 8;
    refill();
    return take(padding) == 0;
  }

  // At a byte boundary: the next `size` whole bytes of the input, which are then consumed; empty
  // when the input ends before them.
  std::span<const std::uint8_t> take_bytes(std::size_t size) {
    const std::size_t at = bits_consumed() / 8;
    if (at > input_.size() || input_.size() - at < size) {
      seek_byte(input_.size() + 1);  // past the end: overrun() holds from now on
      return {};
    }
    seek_byte(at + size);
    return input_.subspan(at, size);
  }

 private:
  static std::uint64_t load_le64(const std::uint8_t* at) {
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
      std::uint64_t swapped = 0;
      for (int i = 0; i < 8; ++i) swapped |= ((value >> (8 * i)) & 0xFF) << (56 - 8 * i);
      value = swapped;
    }
    return value;
  }

  // Reading restarts at byte `at` of the input (one past its end at most) with an empty buffer.
  void seek_byte(std::size_t at) {
    buffer_ = 0;
    count_ = 0;
    if (at + 8 <= input_.size()) {
      source_ = input_.data();
      base_ = 0;
      next_ = at;
      last_load_ = input_.size() - 8;
    } else {
      fill_tail(at);
    }
  }

  // The last loads read a copy of the input's final bytes followed by zeros.
  void move_to_tail() { fill_tail(base_ + next_); }

  void fill_tail(std::size_t at) {
    tail_.fill(0);
    const std::size_t rest = at < input_.size() ? std::min<std::size_t>(input_.size() - at, 8) : 0;
    if (rest > 0) std::memcpy(tail_.data(), input_.data() + at, rest);
    source_ = tail_.data();
    base_ = at;
    next_ = 0;
    last_load_ = tail_.size() - 8;
  }

  std::span<const std::uint8_t> input_;
  std::array<std::uint8_t, 16> tail_{};
  const std::uint8_t* source_ = nullptr;  // the input, or tail_ near and past its end
  std::size_t base_ = 0;                  // input offset of source_[0]
  std::size_t next_ = 0;                  // next byte of source_ to load
  std::size_t last_load_ = 0;             // largest next_ at which 8 bytes of source_ can be loaded
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;  // bits of buffer_ not yet taken
};

}  // namespace virel::brotli::internal
