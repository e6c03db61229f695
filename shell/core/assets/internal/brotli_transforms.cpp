/*
 * Builds the output form of a dictionary word: a table gives each transform number a prefix, one
 * change to the word and a suffix, and one function writes the three parts in that order into the
 * caller's buffer. The word is cut before it is copied but upper-cased afterwards, in the output,
 * so the caller's read-only bytes stay as they are. A row's position in the table is its transform
 * number, so rows must not be moved, inserted or dropped. Nothing is kept between calls.
 */
#include "core/assets/internal/brotli_transforms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace virel::brotli::internal {
namespace {

// A row holds exactly one of these, so a word is never both cut and upper-cased. transform_word
// tests for the four that do something; identity matches none of its tests and the word is copied
// whole.
enum class Change : std::uint8_t { identity, omit_first, omit_last, uppercase_first, uppercase_all };

// Pairs the change with its amount, so that omitting one byte and omitting nine need no
// enumerators of their own. The amount is read for the two omit changes only and is 0 for the
// others.
struct WordChange {
  Change change;
  std::uint8_t count;  // bytes omitted
};

constexpr WordChange kIdentity{Change::identity, 0};
constexpr WordChange kUppercaseFirst{Change::uppercase_first, 0};
constexpr WordChange kUppercaseAll{Change::uppercase_all, 0};
// The two helpers can share their names with enumerators because Change is a scoped enum.
constexpr WordChange omit_first(std::uint8_t count) { return {Change::omit_first, count}; }
constexpr WordChange omit_last(std::uint8_t count) { return {Change::omit_last, count}; }

// The views point at string literals, which live as long as the program, so the table owns nothing
// and can be constexpr.
struct Transform {
  std::string_view prefix;
  WordChange word;
  std::string_view suffix;
};

// https://www.rfc-editor.org/rfc/rfc7932#appendix-B
constexpr std::array<Transform, kTransformCount> kTransforms = {{
    {"", kIdentity, ""},               // 0
    {"", kIdentity, " "},              // 1
    {" ", kIdentity, " "},             // 2
    {"", omit_first(1), ""},           // 3
    {"", kUppercaseFirst, " "},        // 4
    {"", kIdentity, " the "},          // 5
    {" ", kIdentity, ""},              // 6
    {"s ", kIdentity, " "},            // 7
    {"", kIdentity, " of "},           // 8
    {"", kUppercaseFirst, ""},         // 9
    {"", kIdentity, " and "},          // 10
    {"", omit_first(2), ""},           // 11
    {"", omit_last(1), ""},            // 12
    {", ", kIdentity, " "},            // 13
    {"", kIdentity, ", "},             // 14
    {" ", kUppercaseFirst, " "},       // 15
    {"", kIdentity, " in "},           // 16
    {"", kIdentity, " to "},           // 17
    {"e ", kIdentity, " "},            // 18
    {"", kIdentity, "\""},             // 19
    {"", kIdentity, "."},              // 20
    {"", kIdentity, "\">"},            // 21
    {"", kIdentity, "\n"},             // 22
    {"", omit_last(3), ""},            // 23
    {"", kIdentity, "]"},              // 24
    {"", kIdentity, " for "},          // 25
    {"", omit_first(3), ""},           // 26
    {"", omit_last(2), ""},            // 27
    {"", kIdentity, " a "},            // 28
    {"", kIdentity, " that "},         // 29
    {" ", kUppercaseFirst, ""},        // 30
    {"", kIdentity, ". "},             // 31
    {".", kIdentity, ""},              // 32
    {" ", kIdentity, ", "},            // 33
    {"", omit_first(4), ""},           // 34
    {"", kIdentity, " with "},         // 35
    {"", kIdentity, "'"},              // 36
    {"", kIdentity, " from "},         // 37
    {"", kIdentity, " by "},           // 38
    {"", omit_first(5), ""},           // 39
    {"", omit_first(6), ""},           // 40
    {" the ", kIdentity, ""},          // 41
    {"", omit_last(4), ""},            // 42
    {"", kIdentity, ". The "},         // 43
    {"", kUppercaseAll, ""},           // 44
    {"", kIdentity, " on "},           // 45
    {"", kIdentity, " as "},           // 46
    {"", kIdentity, " is "},           // 47
    {"", omit_last(7), ""},            // 48
    {"", omit_last(1), "ing "},        // 49
    {"", kIdentity, "\n\t"},           // 50
    {"", kIdentity, ":"},              // 51
    {" ", kIdentity, ". "},            // 52
    {"", kIdentity, "ed "},            // 53
    {"", omit_first(9), ""},           // 54
    {"", omit_first(7), ""},           // 55
    {"", omit_last(6), ""},            // 56
    {"", kIdentity, "("},              // 57
    {"", kUppercaseFirst, ", "},       // 58
    {"", omit_last(8), ""},            // 59
    {"", kIdentity, " at "},           // 60
    {"", kIdentity, "ly "},            // 61
    {" the ", kIdentity, " of "},      // 62
    {"", omit_last(5), ""},            // 63
    {"", omit_last(9), ""},            // 64
    {" ", kUppercaseFirst, ", "},      // 65
    {"", kUppercaseFirst, "\""},       // 66
    {".", kIdentity, "("},             // 67
    {"", kUppercaseAll, " "},          // 68
    {"", kUppercaseFirst, "\">"},      // 69
    {"", kIdentity, "=\""},            // 70
    {" ", kIdentity, "."},             // 71
    {".com/", kIdentity, ""},          // 72
    {" the ", kIdentity, " of the "},  // 73
    {"", kUppercaseFirst, "'"},        // 74
    {"", kIdentity, ". This "},        // 75
    {"", kIdentity, ","},              // 76
    {".", kIdentity, " "},             // 77
    {"", kUppercaseFirst, "("},        // 78
    {"", kUppercaseFirst, "."},        // 79
    {"", kIdentity, " not "},          // 80
    {" ", kIdentity, "=\""},           // 81
    {"", kIdentity, "er "},            // 82
    {" ", kUppercaseAll, " "},         // 83
    {"", kIdentity, "al "},            // 84
    {" ", kUppercaseAll, ""},          // 85
    {"", kIdentity, "='"},             // 86
    {"", kUppercaseAll, "\""},         // 87
    {"", kUppercaseFirst, ". "},       // 88
    {" ", kIdentity, "("},             // 89
    {"", kIdentity, "ful "},           // 90
    {" ", kUppercaseFirst, ". "},      // 91
    {"", kIdentity, "ive "},           // 92
    {"", kIdentity, "less "},          // 93
    {"", kUppercaseAll, "'"},          // 94
    {"", kIdentity, "est "},           // 95
    {" ", kUppercaseFirst, "."},       // 96
    {"", kUppercaseAll, "\">"},        // 97
    {" ", kIdentity, "='"},            // 98
    {"", kUppercaseFirst, ","},        // 99
    {"", kIdentity, "ize "},           // 100
    {"", kUppercaseAll, "."},          // 101
    {"\302\240", kIdentity, ""},       // 102
    {" ", kIdentity, ","},             // 103
    {"", kUppercaseFirst, "=\""},      // 104
    {"", kUppercaseAll, "=\""},        // 105
    {"", kIdentity, "ous "},           // 106
    {"", kUppercaseAll, ", "},         // 107
    {"", kUppercaseFirst, "='"},       // 108
    {" ", kUppercaseFirst, ","},       // 109
    {" ", kUppercaseAll, "=\""},       // 110
    {" ", kUppercaseAll, ", "},        // 111
    {"", kUppercaseAll, ","},          // 112
    {"", kUppercaseAll, "("},          // 113
    {"", kUppercaseAll, ". "},         // 114
    {" ", kUppercaseAll, "."},         // 115
    {"", kUppercaseAll, "='"},         // 116
    {" ", kUppercaseAll, ". "},        // 117
    {" ", kUppercaseFirst, "=\""},     // 118
    {" ", kUppercaseAll, "='"},        // 119
    {" ", kUppercaseFirst, "='"},      // 120
}};

// https://www.rfc-editor.org/rfc/rfc7932#section-8
// Upper-cases the character that starts at `text[0]` the way the format defines it (ASCII letters,
// and a fixed bit flip in the second or third byte of a longer UTF-8 sequence, where that byte lies
// within the word); returns the bytes the character takes.
std::size_t uppercase_character(std::span<std::uint8_t> text) {
  // Bytes below 0x80 are ASCII and 0x80 to 0xBF are UTF-8 continuation bytes; both take one byte,
  // and only a to z change: 'a' is 0x61, and 0x61 ^ 32 is 0x41, 'A'. The first byte is read
  // unchecked, so `text` must not be empty.
  if (text[0] < 0xC0) {
    if (text[0] >= 'a' && text[0] <= 'z') text[0] ^= 32;
    return 1;
  }
  // Lead bytes 0xC0 to 0xDF start a two-byte sequence. For é, the bytes C3 A9, the second becomes
  // 0xA9 ^ 0x20 = 0x89, which gives É. When the word ends right after the lead byte nothing is
  // flipped, yet 2 is still returned.
  if (text[0] < 0xE0) {
    if (text.size() > 1) text[1] ^= 32;
    return 2;
  }
  // Lead bytes from 0xE0 up all count as three bytes, four-byte ones included; the continuation
  // byte left over is then met as a character of its own and passes through the first branch
  // unchanged.
  if (text.size() > 2) text[2] ^= 5;
  return 3;
}

}  // namespace

// `length` is both the count of bytes written and the place of the next write, so the order of the
// append calls is the order of the output. `word` must not overlap `out`, because the parts are
// copied with memcpy. Transform 49 turns "make" into "making ": no prefix, then "mak", then "ing
// ", and 7 is returned.
std::size_t transform_word(std::size_t transform, std::span<const std::uint8_t> word, std::uint8_t* out) {
  const Transform& t = kTransforms[transform];
  std::size_t length = 0;
  const auto append = [&](std::span<const std::uint8_t> bytes) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(out + length, bytes.data(), bytes.size());
    length += bytes.size();
  };
  const auto bytes_of = [](std::string_view text) {
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };

  append(bytes_of(t.prefix));
  // The count is capped at the word's length because subspan and first require it to lie within
  // the span. Omitting 9 bytes from a 4-byte word leaves an empty word, not an error.
  if (t.word.change == Change::omit_first) word = word.subspan(std::min<std::size_t>(t.word.count, word.size()));
  if (t.word.change == Change::omit_last)
    word = word.first(word.size() - std::min<std::size_t>(t.word.count, word.size()));
  // Taken after the prefix and before the word, so that upper-casing below reaches the word's
  // bytes and leaves the prefix alone.
  const std::size_t word_start = length;
  append(word);
  const std::span<std::uint8_t> written(out + word_start, word.size());
  if (t.word.change == Change::uppercase_first && !written.empty()) uppercase_character(written);
  if (t.word.change == Change::uppercase_all) {
    // A step may pass the end: a last byte of 0xC3 adds 2 with one byte left. Comparing with <
    // ends the loop there, so subspan never starts past the end and uppercase_character never gets
    // an empty span.
    for (std::size_t at = 0; at < written.size();) at += uppercase_character(written.subspan(at));
  }
  append(bytes_of(t.suffix));
  return length;
}

}  // namespace virel::brotli::internal
