/*
 * Reads the values that admission depends on: the page address from the Origin header, the launch
 * key and the command name. Malformed origins come back as errors with a text for the page, while
 * a wrong key is a plain false. hex() and matches() spell the key alike, high digit first in lower
 * case, so a change to one needs the same change to the other.
 */
#include "core/bridge/command_request.h"

#include "core/base/text.h"

namespace virel {
namespace {

// UTF-8 without control characters: C0 and DEL are single bytes, the C1 controls U+0080 to U+009F
// are C2 80 to C2 9F.
bool is_text(std::string_view value) {
  if (!is_utf8(value)) return false;
  for (std::size_t at = 0; at < value.size(); ++at) {
    const auto byte = static_cast<unsigned char>(value[at]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // After the UTF-8 check C2 can only be a lead byte, so the next byte decides: C2 85 (U+0085)
    // is refused, C2 A0 (U+00A0) passes.
    if (byte == 0xC2 && at + 1 < value.size() && static_cast<unsigned char>(value[at + 1]) <= 0x9F) return false;
  }
  return true;
}

}  // namespace

// https://www.rfc-editor.org/rfc/rfc6454#section-7
Result<Url> read_origin_header(std::optional<std::string_view> value) {
  if (!value) return Error{"missing Origin header"};
  if (!is_text(*value)) return Error{"Origin header value must be a string"};
  auto url = Url::parse(*value);
  if (!url) return Error{"Origin header is not a valid URL"};
  return url;
}

std::string InvokeKey::hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes_.size() * 2);
  for (std::uint8_t byte : bytes_) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

bool InvokeKey::matches(std::string_view header_value) const {
  static constexpr char kDigits[] = "0123456789abcdef";
  // The length is no secret: every key has 32 digits.
  if (header_value.size() != bytes_.size() * 2) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // Differing bits gather here instead of ending the loop. 'A' against 'a' leaves 0x20, so
    // upper-case digits do not match.
    difference |= static_cast<unsigned char>(header_value[2 * i]) ^ static_cast<unsigned char>(kDigits[bytes_[i] >> 4]);
    difference |= static_cast<unsigned char>(header_value[2 * i + 1]) ^ static_cast<unsigned char>(kDigits[bytes_[i] & 0xF]);
  }
  return difference == 0;
}

// https://www.rfc-editor.org/rfc/rfc3986#section-2.1
std::string command_name_from_path(std::string_view path) {
  // One slash is removed before decoding: "/plugin%3Awindow%7Ctitle" gives "plugin:window|title".
  if (path.starts_with('/')) path.remove_prefix(1);
  return percent_decode(path);
}

}  // namespace virel
