// What the fuzz targets share: reading an input as fields, and stopping on a broken invariant.
//
// An input is read as text fields, each ended by a newline, followed by one last field that is the
// rest of the input. Seeds stay plain text files, and the last field, which every target gives to
// its most exposed argument, reaches every byte value. A broken invariant prints what broke and
// aborts, which libFuzzer reports as a crash and saves the input for.
//
//   FuzzFields fields(data, size);
//   const std::string_view origin = fields.line();  // up to the first '\n'
//   const std::string_view url = fields.rest();     // everything after it
//   expect(response.status == 200 || response.status == 500, "a defined status");
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>

#include "core/base/text.h"

namespace virel::fuzz {

class FuzzFields {
 public:
  FuzzFields(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // The text up to the next '\n' (without it), or all that is left when there is none.
  std::string_view line() {
    const std::size_t end = rest_.find('\n');
    const std::string_view field = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    return field;
  }

  // One byte, or 0 when nothing is left.
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }

  std::string_view rest() { return std::exchange(rest_, std::string_view()); }

 private:
  std::string_view rest_;
};

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline void expect(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "broken invariant: %s\n", invariant);
  std::abort();
}

// Checked with the sequence rule (RFC 3629), which is independent of utf8_lossy's decoder.
inline bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = utf8_sequence_length(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace virel::fuzz
