// The content type of an asset response: detected from the body's leading bytes where that is
// reliable, else taken from the requested path's extension.
//
// Detection comes first because the asset protocol serves the splash page for paths that name no
// asset: "/app.js" answered with the page must say text/html, not text/javascript. SVG is the one
// type taken from the name alone, since an SVG file can begin like HTML.
//
//   detect_content_type(png_bytes) == "image/png"
//   response_content_type("styles/main.css", css_bytes) == "text/css"
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace virel {

// The WHATWG MIME Sniffing Standard, "identifying a resource with an unknown MIME type"
// The HTML patterns of that table (leading whitespace skipped, case-insensitive, a tag-terminating
// byte after the pattern), its PDF and byte-order-mark rules (the latter give text/plain), and the
// signatures of common image, font, archive, audio, video and WebAssembly formats. Nothing when no
// rule matches.
std::optional<std::string_view> detect_content_type(std::span<const std::uint8_t> bytes);

// The type of a response for path `path` (as requested, not as found) with body `body`: unless the
// path ends with ".svg", a detected type other than text/plain; otherwise by the text after the last
// "." of the path, and text/html for any extension not known.
std::string_view response_content_type(std::string_view path, std::span<const std::uint8_t> body);

}  // namespace virel
