/*
 * Decodes, checks and encodes text byte by byte, without locale or shared state. UTF-8 is handled
 * in two ways: is_utf8() steps through the text with utf8_sequence_length() and stops at the first
 * bad sequence, while utf8_lossy() runs its own state machine and writes a replacement through
 * append_utf8() instead of failing. Both apply the same limits on lead and second bytes, so a
 * change to one set of ranges has to be made in the other. Percent-decoding keeps malformed input
 * as written, whereas base64 decoding rejects the whole text.
 */
#include "core/base/text.h"

#include <cstdint>
#include <cstring>

namespace virel {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  std::size_t i = 0;
  while (i < escaped.size()) {
    // The bytes before the next '%' go out as one run.
    const std::size_t percent = escaped.find('%', i);
    out.append(escaped.substr(i, percent == std::string_view::npos ? std::string_view::npos : percent - i));
    if (percent == std::string_view::npos) break;
    i = percent;
    // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, while "%4" does
    // not and stays as written.
    if (i + 2 < escaped.size()) {
      const int high = hex_digit_value(escaped[i + 1]);
      const int low = hex_digit_value(escaped[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>((high << 4) | low);
        i += 3;
        continue;
      }
    }
    // Only the '%' is consumed, so the characters after it are looked at again: "%%41" becomes
    // "%A". Decoded output is never rescanned, so "%2541" becomes "%41".
    out += '%';
    ++i;
  }
  return out;
}

// `at` must be below bytes.size(), as the lead byte is read unchecked. The later bytes are
// bounds-checked by continuation(), so a sequence cut off by the end gives 0.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto continuation = [&](std::size_t i) { return i < bytes.size() && (byte(i) & 0xC0) == 0x80; };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII. They fall
  // through to the final 0, as do stray continuation bytes and leads above 0xF4.
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(at + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(at + 1) || !continuation(at + 2)) return 0;
    const unsigned char second = byte(at + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
    if (lead == 0xED && second > 0x9F) return 0;  // a surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(at + 1) || !continuation(at + 2) || !continuation(at + 3)) return 0;
    const unsigned char second = byte(at + 1);
    if (lead == 0xF0 && second < 0x90) return 0;  // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    // The lead byte takes the top four bits and each further byte six: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// The WHATWG Encoding Standard, "UTF-8 decoder"
// A sequence stops at the first byte that cannot continue it; that byte is then read afresh. This
// gives one U+FFFD per maximal subpart, as the Unicode standard recommends (chapter 3, U+FFFD
// substitution of maximal subparts).
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  // The range allowed for the next byte. Some lead bytes narrow it for the second byte alone; it
  // returns to 80..BF once that byte is accepted or refused.
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (bytes_needed == 0) {
      if (byte <= 0x7F) {
        out += static_cast<char>(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;  // no overlong forms
        if (byte == 0xED) upper = 0x9F;  // no surrogates
        bytes_needed = 2;
        code_point = byte & 0x0F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;  // no overlong forms
        if (byte == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        bytes_needed = 3;
        code_point = byte & 0x07;
      } else {
        append_utf8(out, kReplacementCharacter);
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      code_point = 0;
      bytes_needed = bytes_seen = 0;
      lower = 0x80;
      upper = 0xBF;
      append_utf8(out, kReplacementCharacter);
      // bytes_needed is 0 again, so this byte is now judged as a lead and cannot be retried
      // endlessly. F0 9F 41 gives one U+FFFD and then "A"; E0 80 gives two, as 80 is below the
      // narrowed limit and cannot start a sequence either. i is at least 1 here, since a lead came
      // before.
      --i;  // the byte may start the next sequence
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen == bytes_needed) {
      append_utf8(out, code_point);
      code_point = 0;
      bytes_needed = bytes_seen = 0;
    }
  }
  if (bytes_needed != 0) append_utf8(out, kReplacementCharacter);  // a sequence cut off by the end
  return out;
}

// https://www.rfc-editor.org/rfc/rfc3629#section-4
bool is_utf8(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::size_t at = 0;
  while (at < text.size()) {
    // Starting with the high bits set sends a tail shorter than eight bytes to the check of single
    // sequences below. memcpy allows any alignment, and byte order does not matter because all
    // eight bytes get the same test.
    std::uint64_t word = kHighBits;
    if (text.size() - at >= sizeof word) std::memcpy(&word, text.data() + at, sizeof word);
    if ((word & kHighBits) == 0) {
      at += sizeof word;
      continue;
    }
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) return false;
    // Moves by whole sequences, so `at` is on a sequence boundary whenever the eight-byte test is
    // tried again.
    at += length;
  }
  return true;
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    // Up to three bytes fill 24 bits from the top, absent ones counting as zero. The single byte
    // 0x4D gives the six-bit values 19 and 16, so the text is "TQ==".
    const std::uint32_t group = (std::uint32_t{bytes[at]} << 16) | (left > 1 ? std::uint32_t{bytes[at + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[at + 2]} : 0);
    out += kBase64[(group >> 18) & 63];
    out += kBase64[(group >> 12) & 63];
    out += left > 1 ? kBase64[(group >> 6) & 63] : '=';
    out += left > 2 ? kBase64[group & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // An empty text passes and gives an empty vector, which is distinct from nullopt.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    // Counts '=' only at the end of the last group: 1 for "xxx=", 2 for "xx==". In any other place
    // '=' goes to base64_value(), which returns -1, so "A===" and "AB=C" are refused.
    const std::size_t padding = last ? (text[at + 3] == '=') + (text[at + 2] == '=' && text[at + 3] == '=') : 0;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int value = i >= 4 - padding ? 0 : base64_value(text[at + i]);
      if (value < 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    // Each padding character stands for one byte fewer: a group yields three bytes, two with one
    // '=', and one with two.
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

}  // namespace virel
