#include "core/assets/content_type.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

using namespace std::string_view_literals;

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ContentType, DetectsTheHtmlPatternsOfTheSniffingStandard) {
  const std::string_view html[] = {
      "<!DOCTYPE html>\n<html lang=\"ug\">",
      "<!doctype HTML>",
      " \t\n\x0C\r<HtMl>",  // every whitespace byte is skipped
      "<head>", "<script>", "<iframe ", "<h1>", "<div>", "<font>", "<table>", "<a href=x>", "<style>",
      "<title>", "<b>", "<body>", "<br>", "<p>", "<!-- a comment -->", "<P ",
  };
  for (std::string_view text : html) EXPECT_EQ(detect_content_type(bytes(text)), "text/html") << text;

  const std::string_view not_html[] = {
      "<html",         // no tag-terminating byte after the pattern
      "<htmlx>", "<pre>", "<h2>", "<bold>", "<!---->", "<a\n",
      "\x0B<p>",       // vertical tab is not a whitespace byte here
      "x<p>", "<?xml version=\"1.0\"?>", "",
  };
  for (std::string_view text : not_html) EXPECT_EQ(detect_content_type(bytes(text)), std::nullopt) << text;

  // Only the first 1445 bytes are looked at.
  EXPECT_EQ(detect_content_type(bytes(std::string(1440, ' ') + "<p>")), "text/html");
  EXPECT_EQ(detect_content_type(bytes(std::string(1445, ' ') + "<p>")), std::nullopt);
}

TEST(ContentType, DetectsCommonBinaryFormatsBySignature) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"sv, "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"sv, "image/jpeg"},
      {"GIF87a\x01\0"sv, "image/gif"},
      {"GIF89a\x01\0"sv, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "sv, "image/webp"},
      {"BM\x36\0\0\0"sv, "image/bmp"},
      {"\0\0\x01\0\x07\0"sv, "image/vnd.microsoft.icon"},
      {"II*\0\x08\0\0\0"sv, "image/tiff"},
      {"MM\0*\0\0\0\x08"sv, "image/tiff"},
      {"\0\0\0\x1C" "ftypavif\0\0\0\0"sv, "image/avif"},
      {"wOFF\0\x01\0\0"sv, "font/woff"},
      {"wOF2\0\x01\0\0"sv, "font/woff2"},
      {"\0\x01\0\0\0\x0F"sv, "font/ttf"},
      {"OTTO\0\x0B"sv, "font/otf"},
      {"PK\x03\x04\x14\0"sv, "application/zip"},
      {"\x1F\x8B\x08\0"sv, "application/gzip"},
      {"7z\xBC\xAF\x27\x1C\0\x04"sv, "application/x-7z-compressed"},
      {"Rar!\x1A\x07\x01\0"sv, "application/vnd.rar"},
      {"BZh91AY&SY"sv, "application/x-bzip2"},
      {"\xFD" "7zXZ\0\0\x04"sv, "application/x-xz"},
      {"%PDF-1.7\n"sv, "application/pdf"},
      {"ID3\x04\0\0"sv, "audio/mpeg"},
      {"\xFF\xFB\x90\x64"sv, "audio/mpeg"},
      {"OggS\0\x02"sv, "audio/ogg"},
      {"fLaC\0\0\0\x22"sv, "audio/flac"},
      {"RIFF\x24\x08\0\0WAVEfmt "sv, "audio/wav"},
      {"\0\0\0\x20" "ftypisom\0\0\x02\0"sv, "video/mp4"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"sv, "video/webm"},
      {"\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska"sv, "video/x-matroska"},
      {"RIFF\x24\x08\0\0" "AVI LIST"sv, "video/x-msvideo"},
      {"\0asm\x01\0\0\0"sv, "application/wasm"},
      {"\xEF\xBB\xBF<p>"sv, "text/plain"},  // a byte-order mark says only "text"
  };
  for (const auto& [signature, type] : cases) EXPECT_EQ(detect_content_type(bytes(signature)), type) << type;

  // Cut short, or wrong in a byte that matters.
  for (std::string_view text : {"\x89PNG"sv, "RIFF\x24\0\0\0WEBQ"sv, "GIF88a"sv, "\0\0\x02\0"sv, "\xFF\xD8"sv}) {
    EXPECT_EQ(detect_content_type(bytes(text)), std::nullopt);
  }
  // A DocType size that runs past the end (found by fuzz_content_type): no WebM, read in bounds.
  for (std::string_view text : {"\x1A\x45\xDF\xA3\x42\x82\x01"sv, "\x1A\x45\xDF\xA3\x42\x82\x10web"sv}) {
    EXPECT_EQ(detect_content_type(bytes(text)), "video/x-matroska");
  }
}

TEST(ContentType, DetectionFirstThenTheExtensionTable) {
  constexpr std::string_view kPage = "<!DOCTYPE html>\n";
  constexpr std::string_view kText = "plain words";
  const struct {
    std::string_view path;
    std::string_view body;
    std::string_view type;
  } cases[] = {
      {"app.js", kPage, "text/html"},  // the fallback page keeps its type whatever was asked for
      {"logo.txt", "\x89PNG\r\n\x1A\n"sv, "image/png"},
      {"icon.svg", "<!-- drawn by hand -->\n<svg>", "image/svg+xml"},  // SVG is never sniffed
      {"icon.svg", "\x89PNG\r\n\x1A\n"sv, "image/svg+xml"},
      {"icon.SVG", "<!-- drawn by hand -->\n<svg>", "text/html"},
      {"notes.css", "\xEF\xBB\xBF" "body {}", "text/css"},  // detected text/plain gives way to the name
      {"a.css", kText, "text/css"},
      {"a.less", kText, "text/css"},
      {"a.sass", kText, "text/css"},
      {"a.styl", kText, "text/css"},
      {"a.csv", kText, "text/csv"},
      {"a.html", kText, "text/html"},
      {"a.ico", kText, "image/vnd.microsoft.icon"},
      {"a.js", kText, "text/javascript"},
      {"a.mjs", kText, "text/javascript"},
      {"a.json", kText, "application/json"},
      {"a.jsonld", kText, "application/ld+json"},
      {"a.mp4", kText, "video/mp4"},
      {"a.bin", kText, "application/octet-stream"},
      {"a.rtf", kText, "application/rtf"},
      {"a.svg", kText, "image/svg+xml"},
      {"a.txt", kText, "text/plain"},
      {"a.CSS", kText, "text/html"},  // compared case-sensitively
      {"a.png", kText, "text/html"},  // not in the table
      {"a.", kText, "text/html"},
      {"css", kText, "text/css"},     // no "." at all: the whole path is compared
      {"styles.d/site.css", kText, "text/css"},
      {"v1.2/readme", kText, "text/html"},  // the text after the last "." is "2/readme"
      {"a.css", "", "text/css"},
  };
  for (const auto& c : cases) EXPECT_EQ(response_content_type(c.path, bytes(c.body)), c.type) << c.path;
}

}  // namespace
}  // namespace virel
