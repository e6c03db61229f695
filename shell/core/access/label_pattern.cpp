#include "core/access/label_pattern.h"

namespace virel {
namespace {

using Kind = GlobToken::Kind;

Error pattern_error(std::string_view source, std::string_view what) {
  std::string message = "label pattern \"";
  message.append(source).append("\": ").append(what);
  return Error{std::move(message)};
}

class PatternCompiler {
 public:
  explicit PatternCompiler(std::string_view source) : source_(source) {}

  // https://pubs.opengroup.org/onlinepubs/9699919799/utilities/V3_chap02.html#tag_18_13
  Result<std::vector<GlobToken>> compile() {
    std::size_t at = 0;
    while (at < source_.size()) {
      const char c = source_[at];
      if (c == '*') {
        // Runs of '*' match what one does; keeping one keeps matching linear in the label.
        if (tokens_.empty() || tokens_.back().kind != Kind::any_run) tokens_.push_back({Kind::any_run, {}, {}});
        ++at;
      } else if (c == '?') {
        tokens_.push_back({Kind::any_byte, {}, {}});
        ++at;
      } else if (c == '[') {
        auto end = compile_class(at);
        if (!end) return end.error();
        at = *end;
      } else if (c == '\\') {
        if (at + 1 == source_.size()) return pattern_error(source_, "it ends with a '\\' that escapes nothing");
        add_literal_byte(at + 1, /*joins_previous=*/false);
        at += 2;
      } else {
        add_literal_byte(at, /*joins_previous=*/true);
        ++at;
      }
    }
    return std::move(tokens_);
  }

 private:
  // Literal tokens are views of the source, so an escaped byte starts a new token: the backslash
  // before it is not part of the bytes to match.
  void add_literal_byte(std::size_t at, bool joins_previous) {
    if (joins_previous && !tokens_.empty() && tokens_.back().kind == Kind::literal &&
        tokens_.back().literal.data() + tokens_.back().literal.size() == source_.data() + at) {
      tokens_.back().literal = source_.substr(tokens_.back().literal.data() - source_.data(), tokens_.back().literal.size() + 1);
      return;
    }
    tokens_.push_back({Kind::literal, source_.substr(at, 1), {}});
  }

  // Reads the class that opens at `open`; returns the position after its closing ']'.
  Result<std::size_t> compile_class(std::size_t open) {
    GlobToken token{Kind::byte_class, {}, {}};
    std::size_t at = open + 1;
    const bool negated = at < source_.size() && (source_[at] == '!' || source_[at] == '^');
    if (negated) ++at;
    bool first = true;
    while (true) {
      if (at >= source_.size()) {
        return pattern_error(source_, "the '[' at byte " + std::to_string(open) + " is never closed");
      }
      if (source_[at] == ']' && !first) break;
      first = false;
      auto low = class_byte(at);
      if (!low) return low.error();
      unsigned char high = *low;
      if (at + 1 < source_.size() && source_[at] == '-' && source_[at + 1] != ']') {
        ++at;
        auto end = class_byte(at);
        if (!end) return end.error();
        high = *end;
        if (high < *low) {
          return pattern_error(source_, "the range ending at byte " + std::to_string(at - 1) + " runs backwards");
        }
      }
      for (unsigned byte = *low; byte <= high; ++byte) token.byte_set[byte >> 6] |= std::uint64_t{1} << (byte & 63);
    }
    if (negated) {
      for (std::uint64_t& word : token.byte_set) word = ~word;
    }
    tokens_.push_back(token);
    return at + 1;
  }

  // One member byte of a class, which a '\' may escape; advances past it.
  Result<unsigned char> class_byte(std::size_t& at) {
    if (source_[at] == '\\') {
      if (at + 1 == source_.size()) return pattern_error(source_, "it ends with a '\\' that escapes nothing");
      ++at;
    }
    return static_cast<unsigned char>(source_[at++]);
  }

  std::string_view source_;
  std::vector<GlobToken> tokens_;
};

// Matches a token that stands for a fixed number of bytes at `at`; returns that number, or 0.
std::size_t match_fixed(const GlobToken& token, std::string_view label, std::size_t at) {
  const std::size_t left = label.size() - at;
  switch (token.kind) {
    case Kind::literal:
      return (left >= token.literal.size() && label.substr(at, token.literal.size()) == token.literal) ? token.literal.size() : 0;
    case Kind::any_byte:
      return left >= 1 ? 1 : 0;
    case Kind::byte_class:
      return (left >= 1 && token.class_contains(static_cast<unsigned char>(label[at]))) ? 1 : 0;
    case Kind::any_run:
      break;
  }
  return 0;
}

}  // namespace

Result<std::vector<GlobToken>> compile_label_pattern(std::string_view source) {
  return PatternCompiler(source).compile();
}

bool LabelPattern::matches_glob(std::string_view label) const {
  // Every token but '*' matches a fixed number of bytes, so on a mismatch it is enough to let the
  // most recent '*' take one more byte and retry from there: O(label x pattern), no recursion.
  std::size_t token = 0;
  std::size_t at = 0;
  bool after_run = false;     // a '*' has been passed
  std::size_t retry_token = 0;  // the token after the most recent '*'
  std::size_t retry_at = 0;     // where the bytes after that '*' begin
  while (true) {
    if (token < tokens.size() && tokens[token].kind == Kind::any_run) {
      after_run = true;
      retry_token = ++token;
      retry_at = at;
      continue;
    }
    if (token == tokens.size() && at == label.size()) return true;
    if (token < tokens.size()) {
      if (const std::size_t length = match_fixed(tokens[token], label, at)) {
        at += length;
        ++token;
        continue;
      }
    }
    if (!after_run || retry_at == label.size()) return false;
    token = retry_token;
    at = ++retry_at;
  }
}

Result<OwnedLabelPattern> OwnedLabelPattern::compile(std::string_view source) {
  auto storage = std::make_unique<Storage>();
  storage->source = std::string(source);
  auto tokens = compile_label_pattern(storage->source);
  if (!tokens) return tokens.error();
  storage->tokens = std::move(tokens).value();
  storage->view = LabelPattern{storage->source, storage->tokens};
  return OwnedLabelPattern(std::move(storage));
}

}  // namespace virel
