// Content-type detection: from any body and request path, the type an asset response declares.
#include <algorithm>
#include <optional>

#include "core/assets/content_type.h"
#include "fuzz_input.h"

namespace {

using virel::fuzz::expect;

// https://www.rfc-editor.org/rfc/rfc9110#section-5.6.2
bool is_token(std::string_view text) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSymbols.find(c) != std::string_view::npos;
  });
}

// The WHATWG MIME Sniffing Standard, "MIME type essence": type "/" subtype, both tokens, no parameters.
bool is_mime_essence(std::string_view type) {
  const std::size_t slash = type.find('/');
  return slash != std::string_view::npos && is_token(type.substr(0, slash)) && is_token(type.substr(slash + 1));
}

// The sniffing standard's resource header: detection reads no further.
constexpr std::size_t kResourceHeader = 1445;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  virel::fuzz::FuzzFields fields(data, size);
  const std::string_view path = fields.line();
  const std::span<const std::uint8_t> body = virel::fuzz::bytes_of(fields.rest());

  const std::optional<std::string_view> detected = virel::detect_content_type(body);
  if (detected) expect(is_mime_essence(*detected), "a detected type is a MIME type essence");
  expect(virel::detect_content_type(body.first(std::min(body.size(), kResourceHeader))) == detected,
         "only the resource header decides the detected type");

  const std::string_view type = virel::response_content_type(path, body);
  expect(is_mime_essence(type), "a response type is a MIME type essence");
  if (path.ends_with(".svg")) {
    expect(type == "image/svg+xml", "an .svg path is always answered as SVG");
  } else if (detected && *detected != "text/plain") {
    expect(type == *detected, "a detected type other than text/plain wins over the extension");
  }
  return 0;
}
