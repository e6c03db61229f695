// Percent-decoding and lossy UTF-8, the first steps of every request path a page can send.
#include <string>

#include "core/assets/asset_path.h"
#include "core/base/text.h"
#include "fuzz_input.h"

namespace {

using virel::fuzz::expect;
using virel::fuzz::is_valid_utf8;

// Every byte as "%XX", in upper and lower case by turns: the decoder must accept both.
std::string escape_every_byte(std::string_view bytes) {
  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char* digits = i % 2 == 0 ? kUpper : kLower;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string decoded = virel::percent_decode(input);
  expect(decoded.size() <= input.size(), "percent-decoding never makes the text longer");
  if (input.find('%') == std::string_view::npos) expect(decoded == input, "text without '%' decodes to itself");
  expect(virel::percent_decode(escape_every_byte(input)) == input, "every byte escaped decodes back to the bytes");

  const std::string lossy = virel::utf8_lossy(input);
  expect(is_valid_utf8(lossy), "lossy UTF-8 output is valid UTF-8");
  expect((lossy == input) == is_valid_utf8(input), "valid UTF-8 comes back unchanged, and only valid UTF-8 does");
  // One U+FFFD (3 bytes) replaces at least one input byte.
  expect(lossy.size() <= 3 * input.size(), "lossy UTF-8 output grows at most threefold");

  const std::string path = virel::decode_request_path(input);
  expect(is_valid_utf8(path), "a decoded request path is valid UTF-8");
  expect(path.size() <= 3 * input.size(), "a decoded request path grows at most threefold");
  return 0;
}
