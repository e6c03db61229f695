#include "core/assets/content_type.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace virel {
namespace {

using namespace std::string_view_literals;

// The sniffing standard reads at most this many leading bytes (its "resource header").
constexpr std::size_t kHeaderSize = 1445;

// The WHATWG MIME Sniffing Standard, "whitespace byte"
bool is_whitespace_byte(std::uint8_t b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

// The WHATWG MIME Sniffing Standard, "tag terminating byte"
bool is_tag_terminating_byte(std::uint8_t b) { return b == 0x20 || b == 0x3E; }

std::uint8_t ascii_upper(std::uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<std::uint8_t>(b - 0x20) : b; }

// The HTML patterns, upper case; each matches in any case and must be followed by a
// tag-terminating byte.
constexpr std::string_view kHtmlPatterns[] = {
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv, "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv, "<DIV"sv, "<FONT"sv, "<TABLE"sv,
    "<A"sv,             "<STYLE"sv, "<TITLE"sv, "<B"sv,   "<BODY"sv,   "<BR"sv, "<P"sv,  "<!--"sv,
};

// The WHATWG MIME Sniffing Standard, "rules for identifying an unknown MIME type" (the HTML rows)
bool is_html(std::span<const std::uint8_t> header) {
  std::size_t start = 0;
  while (start < header.size() && is_whitespace_byte(header[start])) ++start;
  const std::span<const std::uint8_t> rest = header.subspan(start);
  return std::any_of(std::begin(kHtmlPatterns), std::end(kHtmlPatterns), [&](std::string_view pattern) {
    if (rest.size() <= pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (ascii_upper(rest[i]) != static_cast<std::uint8_t>(pattern[i])) return false;
    }
    return is_tag_terminating_byte(rest[pattern.size()]);
  });
}

// A Matroska file is WebM when its EBML header's DocType element (ID 0x4282) says "webm".
bool has_webm_doc_type(std::span<const std::uint8_t> header) {
  const std::string_view text(reinterpret_cast<const char*>(header.data()), header.size());
  std::size_t at = text.find("\x42\x82"sv);
  if (at == std::string_view::npos || at + 2 >= text.size()) return false;
  at += 2;
  const auto size_length =
      static_cast<std::size_t>(std::countl_zero(static_cast<std::uint8_t>(text[at])) + 1);  // EBML variable-size integer
  // The size may be cut off by the end of the header, which then holds no DocType value.
  return size_length <= 8 && size_length <= text.size() - at && text.substr(at + size_length).starts_with("webm");
}

// A signature at the start of the body: the bytes under a 0xFF mask byte must equal the pattern's,
// those under a 0x00 mask byte are skipped. An empty mask compares every byte.
struct Signature {
  std::string_view pattern;
  std::string_view mask;
  std::string_view type;
  bool (*also)(std::span<const std::uint8_t> header) = nullptr;
};

constexpr std::string_view kRiffMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;
constexpr std::string_view kWebpMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv;
constexpr std::string_view kFtypMask = "\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;
constexpr std::string_view kFtypBrandMask = "\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv;

// Order matters where signatures overlap: the narrower one comes first.
constexpr Signature kSignatures[] = {
    // Documents and text (the byte-order marks say only that the body is text).
    {"%PDF-"sv, {}, "application/pdf"},
    {"\xFE\xFF"sv, {}, "text/plain"},
    {"\xFF\xFE"sv, {}, "text/plain"},
    {"\xEF\xBB\xBF"sv, {}, "text/plain"},
    // Images.
    {"\x89PNG\r\n\x1A\n"sv, {}, "image/png"},
    {"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
    {"GIF87a"sv, {}, "image/gif"},
    {"GIF89a"sv, {}, "image/gif"},
    {"RIFF\0\0\0\0WEBPVP"sv, kWebpMask, "image/webp"},
    {"BM"sv, {}, "image/bmp"},
    {"\x00\x00\x01\x00"sv, {}, "image/vnd.microsoft.icon"},
    {"II*\x00"sv, {}, "image/tiff"},
    {"MM\x00*"sv, {}, "image/tiff"},
    {"\0\0\0\0ftypavif"sv, kFtypBrandMask, "image/avif"},
    {"\0\0\0\0ftypavis"sv, kFtypBrandMask, "image/avif"},
    // Fonts.
    {"wOFF"sv, {}, "font/woff"},
    {"wOF2"sv, {}, "font/woff2"},
    {"\x00\x01\x00\x00"sv, {}, "font/ttf"},
    {"OTTO"sv, {}, "font/otf"},
    {"ttcf"sv, {}, "font/collection"},
    // Archives.
    {"PK\x03\x04"sv, {}, "application/zip"},
    {"PK\x05\x06"sv, {}, "application/zip"},  // an empty archive
    {"\x1F\x8B\x08"sv, {}, "application/gzip"},
    {"7z\xBC\xAF\x27\x1C"sv, {}, "application/x-7z-compressed"},
    {"Rar!\x1A\x07"sv, {}, "application/vnd.rar"},
    {"BZh"sv, {}, "application/x-bzip2"},
    {"\xFD" "7zXZ\x00"sv, {}, "application/x-xz"},
    // Audio.
    {"ID3"sv, {}, "audio/mpeg"},
    {"\xFF\xFB"sv, {}, "audio/mpeg"},  // frame sync of MPEG-1 Layer III, and of MPEG-2 below
    {"\xFF\xF3"sv, {}, "audio/mpeg"},
    {"\xFF\xF2"sv, {}, "audio/mpeg"},
    {"OggS\x00"sv, {}, "audio/ogg"},
    {"fLaC"sv, {}, "audio/flac"},
    {"RIFF\0\0\0\0WAVE"sv, kRiffMask, "audio/wav"},
    // Video.
    {"RIFF\0\0\0\0AVI "sv, kRiffMask, "video/x-msvideo"},
    {"\0\0\0\0ftyp"sv, kFtypMask, "video/mp4"},  // any other ISO base media file
    {"\x1A\x45\xDF\xA3"sv, {}, "video/webm", &has_webm_doc_type},
    {"\x1A\x45\xDF\xA3"sv, {}, "video/x-matroska"},
    // Code.
    {"\0asm"sv, {}, "application/wasm"},
};

// A mask shorter than its pattern would be read past its end.
constexpr bool masks_cover_patterns() {
  for (const Signature& signature : kSignatures) {
    if (!signature.mask.empty() && signature.mask.size() != signature.pattern.size()) return false;
  }
  return true;
}
static_assert(masks_cover_patterns());

bool matches(const Signature& signature, std::span<const std::uint8_t> header) {
  if (header.size() < signature.pattern.size()) return false;
  for (std::size_t i = 0; i < signature.pattern.size(); ++i) {
    const auto mask = signature.mask.empty() ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(signature.mask[i]);
    if ((header[i] & mask) != (static_cast<std::uint8_t>(signature.pattern[i]) & mask)) return false;
  }
  return signature.also == nullptr || signature.also(header);
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr ExtensionType kExtensionTypes[] = {
    {"css", "text/css"},         {"less", "text/css"},
    {"sass", "text/css"},        {"styl", "text/css"},
    {"csv", "text/csv"},         {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},   {"mjs", "text/javascript"},
    {"json", "application/json"}, {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},        {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},  {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

}  // namespace

std::optional<std::string_view> detect_content_type(std::span<const std::uint8_t> bytes) {
  const std::span<const std::uint8_t> header = bytes.first(std::min(bytes.size(), kHeaderSize));
  if (is_html(header)) return "text/html";
  for (const Signature& signature : kSignatures) {
    if (matches(signature, header)) return signature.type;
  }
  return std::nullopt;
}

std::string_view response_content_type(std::string_view path, std::span<const std::uint8_t> body) {
  if (!path.ends_with(".svg")) {
    const std::optional<std::string_view> detected = detect_content_type(body);
    if (detected && *detected != "text/plain") return *detected;
  }
  const std::size_t dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const ExtensionType& known : kExtensionTypes) {
    if (known.extension == extension) return known.type;
  }
  return "text/html";
}

}  // namespace virel
