// Implementation detail of the Brotli decoder (brotli_stream.h): the format's constant tables, as
// RFC 7932 gives them, in the shapes the decoder looks them up in.
#pragma once

#include <array>
#include <cstdint>

namespace virel::brotli::internal {

// A length or count code: the value is `base` plus `extra_bits` bits read after the symbol.
struct LengthCode {
  std::uint32_t base;
  std::uint8_t extra_bits;
};

// https://www.rfc-editor.org/rfc/rfc7932#section-5
inline constexpr std::array<LengthCode, 24> kInsertLengthCodes = {{
    {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},     {5, 0},     {6, 1},     {8, 1},
    {10, 2},  {14, 2},  {18, 3},  {26, 3},  {34, 4},    {50, 4},    {66, 5},    {98, 5},
    {130, 6}, {194, 7}, {322, 8}, {578, 9}, {1090, 10}, {2114, 12}, {6210, 14}, {22594, 24},
}};
inline constexpr std::array<LengthCode, 24> kCopyLengthCodes = {{
    {2, 0},  {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},     {9, 0},
    {10, 1}, {12, 1},  {14, 2},  {18, 2},  {22, 3},  {30, 3},  {38, 4},    {54, 4},
    {70, 5}, {102, 5}, {134, 6}, {198, 7}, {326, 8}, {582, 9}, {1094, 10}, {2118, 24},
}};

// https://www.rfc-editor.org/rfc/rfc7932#section-6
inline constexpr std::array<LengthCode, 26> kBlockCountCodes = {{
    {1, 2},   {5, 2},   {9, 2},   {13, 2},    {17, 3},    {25, 3},    {33, 3},    {41, 3},     {49, 4},
    {65, 4},  {81, 4},  {97, 4},  {113, 5},   {145, 5},   {177, 5},   {209, 5},   {241, 6},    {305, 6},
    {369, 7}, {497, 8}, {753, 9}, {1265, 10}, {2289, 11}, {4337, 12}, {8433, 13}, {16625, 24},
}};

// One symbol of the insert-and-copy alphabet, resolved.
struct CommandCode {
  std::uint16_t insert_base;
  std::uint16_t copy_base;
  std::uint8_t insert_bits;
  std::uint8_t copy_bits;
  std::uint8_t distance_context;  // 0, 1, 2 for copy lengths 2, 3, 4; 3 for longer ones
  bool implicit_distance;         // the last distance is reused and no distance is read
};

inline constexpr unsigned kCommandAlphabetSize = 704;

// https://www.rfc-editor.org/rfc/rfc7932#section-5
// The symbol's upper bits pick a cell of the table of insert and copy length code ranges; within a
// cell, bits 3..5 are the insert length code and bits 0..2 the copy length code.
constexpr std::array<CommandCode, kCommandAlphabetSize> make_command_codes() {
  constexpr unsigned kInsertStart[11] = {0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
  constexpr unsigned kCopyStart[11] = {0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};
  std::array<CommandCode, kCommandAlphabetSize> codes{};
  for (unsigned symbol = 0; symbol < kCommandAlphabetSize; ++symbol) {
    const unsigned cell = symbol >> 6;
    const LengthCode insert = kInsertLengthCodes[kInsertStart[cell] + ((symbol >> 3) & 7)];
    const unsigned copy_code = kCopyStart[cell] + (symbol & 7);
    const LengthCode copy = kCopyLengthCodes[copy_code];
    codes[symbol] = {static_cast<std::uint16_t>(insert.base),
                     static_cast<std::uint16_t>(copy.base),
                     insert.extra_bits,
                     copy.extra_bits,
                     static_cast<std::uint8_t>(copy_code < 3 ? copy_code : 3),
                     cell < 2};
  }
  return codes;
}
inline constexpr std::array<CommandCode, kCommandAlphabetSize> kCommandCodes = make_command_codes();

// https://www.rfc-editor.org/rfc/rfc7932#section-4
// Distance codes 0..15 refer to the ring of the last four distances: which one (0 the last), and
// what is added to it.
inline constexpr std::array<std::uint8_t, 16> kRingDistanceIndex = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
inline constexpr std::array<std::int8_t, 16> kRingDistanceDelta = {0,  0, 0,  0, -1, 1, -2, 2,
                                                                   -3, 3, -1, 1, -2, 2, -3, 3};

// https://www.rfc-editor.org/rfc/rfc7932#section-7.1
// The context of a literal is lookup[p1] | lookup[256 + p2] for the previous two bytes p1, p2, with
// the lookup of the block type's context mode (LSB6, MSB6, UTF8, Signed, in the order of the modes'
// two-bit values).
// Rows of 16, as the RFC prints them.
// clang-format off
inline constexpr std::uint8_t kUtf8Lut0[256] = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  4,  4,  0,  0,  4,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     8, 12, 16, 12, 12, 20, 12, 16, 24, 28, 12, 12, 32, 12, 36, 12,
    44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 32, 32, 24, 40, 28, 12,
    12, 48, 52, 52, 52, 48, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48,
    52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 24, 12, 28, 12, 12,
    12, 56, 60, 60, 60, 56, 60, 60, 60, 56, 60, 60, 60, 60, 60, 56,
    60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 24, 12, 28, 12,  0,
     0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
     0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
     0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
     0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
     2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
     2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
     2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
     2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
};
inline constexpr std::uint8_t kUtf8Lut1[256] = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  1,  1,  1,  1,  1,  1,
     1,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  1,  1,  1,  1,  1,
     1,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,
     3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  1,  1,  1,  1,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,
     2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,
};
// clang-format on
// Lut2 of the Signed mode: 0 for 0, then 1..7 for the ranges 1..15, 16..63, 64..127, 128..191,
// 192..239, 240..254, and 7 for 255.
constexpr std::uint8_t signed_class(unsigned byte) {
  if (byte == 0) return 0;
  if (byte < 16) return 1;
  if (byte < 64) return 2;
  if (byte < 128) return 3;
  if (byte < 192) return 4;
  if (byte < 240) return 5;
  return byte < 255 ? 6 : 7;
}

using ContextLookup = std::array<std::uint8_t, 512>;

constexpr std::array<ContextLookup, 4> make_context_lookups() {
  std::array<ContextLookup, 4> lookups{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    lookups[0][byte] = static_cast<std::uint8_t>(byte & 0x3F);  // LSB6: p1's low six bits
    lookups[1][byte] = static_cast<std::uint8_t>(byte >> 2);    // MSB6: p1's high six bits
    lookups[2][byte] = kUtf8Lut0[byte];
    lookups[2][256 + byte] = kUtf8Lut1[byte];
    lookups[3][byte] = static_cast<std::uint8_t>(signed_class(byte) << 3);
    lookups[3][256 + byte] = signed_class(byte);
  }
  return lookups;
}
inline constexpr std::array<ContextLookup, 4> kContextLookups = make_context_lookups();

}  // namespace virel::brotli::internal
