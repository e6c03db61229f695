// Text primitives shared by everything that reads bytes from a page: hex digits, percent-decoding,
// UTF-8 and base64.
//
//   percent_decode("a%2Fb%zz") == "a/b%zz"        // invalid escapes stay as written
//   utf8_lossy("caf\xC3")     == "caf\uFFFD"     // each maximal invalid subpart becomes U+FFFD
//   utf8_sequence_length("\xE6\x99\xBA", 0) == 3
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace virel {

// The value of a hexadecimal digit, or -1.
int hex_digit_value(char c);

// https://www.rfc-editor.org/rfc/rfc3986#section-2.1
// Every "%" followed by two hex digits becomes that byte; anything else is kept as written. The
// result is raw bytes, not necessarily UTF-8.
std::string percent_decode(std::string_view escaped);

// https://www.rfc-editor.org/rfc/rfc3629#section-4
// The length of the UTF-8 sequence that starts at `at`, or 0 when the bytes there are not one:
// overlong forms, UTF-16 surrogates and code points above U+10FFFF are refused.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at);

void append_utf8(std::string& out, char32_t code_point);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// ASCII letters compared without regard to case, every other byte as it is (HTTP field names).
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

// Whether `bytes` are valid UTF-8 (as utf8_sequence_length judges each sequence): the one check of
// every text the host reads. ASCII runs are skipped eight bytes at a time.
bool is_utf8(std::string_view bytes);

// `bytes` read as UTF-8 and written back, with each maximal subpart of an invalid sequence
// replaced by one U+FFFD. Valid UTF-8 comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// https://www.rfc-editor.org/rfc/rfc4648#section-4
// Base64 with padding, as a page's btoa() writes and atob() reads it; decoding refuses anything
// else (characters outside the alphabet, a length that is not a multiple of four, bad padding).
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace virel
