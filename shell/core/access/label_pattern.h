// Label patterns: shell-style globs that the access rules match against window and web-view labels
// and against the origins of remote pages.
//
// A pattern is compiled once, when the rules are built, into tokens that are plain constant data:
// the build emits them as arrays, and a LabelPattern is a view over them. Matching never allocates,
// and a pattern without wildcards (`main`) costs one string comparison.
//
// Syntax, matched against the whole label, byte by byte: `*` any run of bytes, `?` one byte,
// `[...]` one byte of a class (ranges `a-z`, `!` or `^` first negates, `]` first is a member),
// `\` takes the next byte literally.
//
//   Result<OwnedLabelPattern> pattern = OwnedLabelPattern::compile("dialog-*");
//   pattern->matches("dialog-about") == true;  pattern->matches("main") == false
//   OwnedLabelPattern::compile("[ab").error().message  // names the unclosed '['
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace virel {

struct GlobToken {
  enum class Kind : std::uint8_t {
    literal,     // the bytes of `literal`
    any_byte,    // ?
    any_run,     // *
    byte_class,  // [...]: the bytes whose bit is set in `byte_set`
  };
  Kind kind = Kind::literal;
  std::string_view literal;
  std::array<std::uint64_t, 4> byte_set{};  // bit (b % 64) of word (b / 64) for byte b

  bool class_contains(unsigned char byte) const { return (byte_set[byte >> 6] >> (byte & 63)) & 1; }
};

// A compiled pattern; it refers to tokens and bytes that outlive it (constant data, or an owner).
struct LabelPattern {
  std::string_view source;  // the pattern as written
  std::span<const GlobToken> tokens;

  bool matches(std::string_view label) const {
    if (tokens.size() == 1 && tokens[0].kind == GlobToken::Kind::literal) return label == tokens[0].literal;
    return matches_glob(label);
  }

 private:
  bool matches_glob(std::string_view label) const;
};

// Compiles `source`. The literal tokens refer to bytes of `source`, which must outlive them.
Result<std::vector<GlobToken>> compile_label_pattern(std::string_view source);

// A pattern compiled at run time, owning its bytes and tokens. Moving it keeps its view valid.
class OwnedLabelPattern {
 public:
  static Result<OwnedLabelPattern> compile(std::string_view source);

  const LabelPattern& view() const { return storage_->view; }
  bool matches(std::string_view label) const { return storage_->view.matches(label); }

 private:
  struct Storage {
    std::string source;
    std::vector<GlobToken> tokens;
    LabelPattern view;
  };
  explicit OwnedLabelPattern(std::unique_ptr<Storage> storage) : storage_(std::move(storage)) {}

  std::unique_ptr<const Storage> storage_;
};

}  // namespace virel
