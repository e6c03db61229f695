/*
 * Turns JSON text into a Json value and back. Parsing is one forward pass with a cursor that the
 * parse functions share: each begins at the first byte of its construct and, on success, leaves
 * the cursor just after it. On failure a message is stored and false is passed straight up through
 * the callers, so the first problem met is the one reported. Serializing walks the value depth
 * first and appends to one string handed down through the calls. Strings are checked as UTF-8 on
 * the way in and repaired on the way out.
 */
#include "core/base/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/base/number_text.h"
#include "core/base/text.h"

namespace virel {
namespace {

// Unlike std::isdigit, this ignores the locale and accepts a negative char, which bytes from 0x80
// up can be.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A recursive-descent parser over the grammar of RFC 8259. Recursion is bounded by Json::kMaxDepth.
class Parser {
 public:
  // Keeps a view, not a copy, so the text must outlive the parser.
  explicit Parser(std::string_view text) : text_(text) {}

  // A document is exactly one value with optional whitespace around it, so "1 2" parses the 1 and
  // is then refused. A value left half built by a failure is dropped.
  Result<Json> parse_document() {
    skip_whitespace();
    Json value;
    if (!parse_value(value, 0)) return Error{error_};
    skip_whitespace();
    if (at_ != text_.size()) return Error{"unexpected " + describe_here() + " after the JSON value"};
    return value;
  }

 private:
  // https://www.rfc-editor.org/rfc/rfc8259#section-3
  bool parse_value(Json& out, std::size_t depth) {
    if (at_ == text_.size()) return fail("unexpected end of JSON text");
    // The first byte alone settles the type, so nothing is tried twice. Whatever starts no other
    // type goes to parse_number, which reports it if it is no number either. Only arrays and
    // objects add to the depth; the outermost one is at 1.
    switch (text_[at_]) {
      case '{': return parse_object(out, depth + 1);
      case '[': return parse_array(out, depth + 1);
      case '"': {
        std::string text;
        if (!parse_string(text)) return false;
        out = Json(std::move(text));
        return true;
      }
      case 't': return parse_literal("true", out, Json(true));
      case 'f': return parse_literal("false", out, Json(false));
      case 'n': return parse_literal("null", out, Json());
      default: return parse_number(out);
    }
  }

  // A non-empty array or object starts with room for two items rather than one: the arguments of a
  // command are mostly small objects, and this saves them a regrowth without holding more spare
  // room than doubling would leave anyway.
  static constexpr std::size_t kFirstCapacity = 2;

  // https://www.rfc-editor.org/rfc/rfc8259#section-4
  bool parse_object(Json& out, std::size_t depth) {
    // Checked before anything inside is read, so the recursion stops at the limit: 128 nested
    // levels are accepted and the 129th is refused.
    if (depth > Json::kMaxDepth) return fail("JSON nesting is deeper than " + std::to_string(Json::kMaxDepth));
    ++at_;
    Json::Object members;
    skip_whitespace();
    if (consume('}')) {
      out = Json(std::move(members));
      return true;
    }
    members.reserve(kFirstCapacity);
    while (true) {
      skip_whitespace();
      // Tested again after each comma, so the trailing comma in {"a":1,} is refused here.
      // parse_string also relies on it, since it steps over the opening quote without looking.
      if (at_ == text_.size() || text_[at_] != '"') return fail("expected a member name");
      // The member is filled in place. The reference holds through the nested parse_value, which
      // grows vectors of its own; only the next emplace_back can move this member, and that round
      // takes a new reference.
      JsonMember& member = members.emplace_back();
      if (!parse_string(member.name)) return false;
      skip_whitespace();
      if (!consume(':')) return fail("expected ':' after a member name");
      skip_whitespace();
      if (!parse_value(member.value, depth)) return false;
      skip_whitespace();
      if (consume('}')) break;
      if (!consume(',')) return fail("expected ',' or '}' in an object");
    }
    out = Json(std::move(members));
    return true;
  }

  // https://www.rfc-editor.org/rfc/rfc8259#section-5
  bool parse_array(Json& out, std::size_t depth) {
    if (depth > Json::kMaxDepth) return fail("JSON nesting is deeper than " + std::to_string(Json::kMaxDepth));
    ++at_;
    Json::Array elements;
    skip_whitespace();
    if (consume(']')) {
      out = Json(std::move(elements));
      return true;
    }
    elements.reserve(kFirstCapacity);
    while (true) {
      skip_whitespace();
      // The trailing comma in [1,] fails here, because ']' starts no value.
      if (!parse_value(elements.emplace_back(), depth)) return false;
      skip_whitespace();
      if (consume(']')) break;
      if (!consume(',')) return fail("expected ',' or ']' in an array");
    }
    out = Json(std::move(elements));
    return true;
  }

  // https://www.rfc-editor.org/rfc/rfc8259#section-6
  bool parse_number(Json& out) {
    const std::size_t start = at_;
    consume('-');
    // A leading zero must be the whole integer part: 0.5 and 0e1 pass, 01 does not. A '-' with no
    // digit after it ends in the second failure.
    if (consume('0')) {
      if (at_ < text_.size() && is_digit(text_[at_])) return fail("a number may not have a leading zero");
    } else if (!skip_digits()) {
      return fail("unexpected " + describe_here());
    }
    bool integral = true;
    if (consume('.')) {
      integral = false;
      if (!skip_digits()) return fail("expected a digit after the decimal point");
    }
    if (consume('e') || consume('E')) {
      integral = false;
      if (!consume('+')) consume('-');
      if (!skip_digits()) return fail("expected a digit in the exponent");
    }
    const std::string_view written = text_.substr(start, at_ - start);

    // Integers of up to 15 digits are exact in a double; they are most numbers pages send.
    const bool negative = written.front() == '-';
    // `negative` counts as 1, which leaves the sign out of the digit count. The largest value
    // taken here, 999999999999999, is below 2^53, so neither the integer sum nor the conversion
    // loses anything.
    if (integral && written.size() - negative <= 15) {
      std::int64_t value = 0;
      for (char c : written.substr(negative)) value = value * 10 + (c - '0');
      out = Json(static_cast<double>(negative ? -value : value));
      return true;
    }
    double value = 0;
    // The grammar is already checked, so from_chars supplies only the value and the range test,
    // whatever the locale. For 1e400 it reports an error, and the cursor goes back so that the
    // message gives the start of the number.
    const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), value);
    if (error != std::errc() || end != written.data() + written.size()) {
      at_ = start;
      return fail("number is out of range");
    }
    out = Json(value);
    return true;
  }

  // https://www.rfc-editor.org/rfc/rfc8259#section-7
  bool parse_string(std::string& out) {
    ++at_;  // the opening quote
    while (true) {
      const std::size_t run_start = at_;
      while (at_ < text_.size()) {
        // Read as unsigned, since a signed char would make bytes from 0x80 up negative and have
        // them taken for control characters.
        const auto byte = static_cast<unsigned char>(text_[at_]);
        if (byte == '"' || byte == '\\' || byte < 0x20 || byte >= 0x80) break;
        ++at_;
      }
      out.append(text_.data() + run_start, at_ - run_start);
      if (at_ == text_.size()) return fail("unterminated string");
      const auto byte = static_cast<unsigned char>(text_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      if (byte == '\\') {
        if (!parse_escape(out)) return false;
      } else if (byte < 0x20) {
        return fail("a control character must be escaped in a string");
      } else {
        // A character beyond ASCII is checked and copied whole, so an invalid sequence adds
        // nothing to the result.
        const std::size_t length = utf8_sequence_length(text_, at_);
        if (length == 0) return fail("invalid UTF-8");
        out.append(text_.data() + at_, length);
        at_ += length;
      }
    }
  }

  bool parse_escape(std::string& out) {
    ++at_;  // the backslash
    if (at_ == text_.size()) return fail("unterminated string");
    const char kind = text_[at_++];
    switch (kind) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      // Steps back so that the message gives the position of the bad letter, not of the byte after
      // it.
      default: --at_; return fail("invalid escape in a string");
    }
    std::uint32_t unit = 0;
    if (!parse_hex4(unit)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
      // A high surrogate pairs only with a low one that follows it at once; a following escape of
      // anything else is read on its own.
      const std::size_t after_high = at_;
      at_ += 2;
      std::uint32_t low = 0;
      if (!parse_hex4(low)) return false;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half carries ten bits: D83D gives 0x3D << 10 = 0xF400, DE00 gives 0x200, and with
        // 0x10000 the sum is 0x1F600.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        return true;
      }
      // Goes back to the second backslash so that parse_string reads that escape afresh. It may
      // itself be a high surrogate with its low one behind it, and that pair must not be lost.
      at_ = after_high;
      append_utf8(out, kReplacementCharacter);
      return true;
    }
    append_utf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacementCharacter : unit);
    return true;
  }

  // `unit` must come in as 0, because the digits are shifted into it. The cursor moves only when
  // all four are good, so a failure is reported at the first digit.
  bool parse_hex4(std::uint32_t& unit) {
    if (text_.size() - at_ < 4) return fail("\\u needs four hexadecimal digits");
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit_value(text_[at_ + i]);
      if (digit < 0) return fail("\\u needs four hexadecimal digits");
      unit = (unit << 4) | static_cast<std::uint32_t>(digit);
    }
    at_ += 4;
    return true;
  }

  bool parse_literal(std::string_view word, Json& out, Json value) {
    // substr shortens itself at the end of the text, so a cut-off "tru" just compares unequal.
    // What follows the word is left to the caller: "truex" is refused as text after the value.
    if (text_.substr(at_, word.size()) != word) return fail("unexpected " + describe_here());
    at_ += word.size();
    out = std::move(value);
    return true;
  }

  // Tells whether there was at least one digit, which the grammar demands everywhere this is
  // called.
  bool skip_digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    return at_ != start;
  }

  // https://www.rfc-editor.org/rfc/rfc8259#section-2 (insignificant whitespace)
  void skip_whitespace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++at_;
    }
  }

  // Moves only on a match, so callers can ignore the result for an optional character, such as a
  // number's sign.
  bool consume(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Spaces, control characters and bytes beyond ASCII are given by number, which keeps the message
  // printable: 0xE9 reads "byte 233".
  std::string describe_here() const {
    if (at_ == text_.size()) return "end of JSON text";
    const auto byte = static_cast<unsigned char>(text_[at_]);
    if (byte >= 0x21 && byte < 0x7F) return std::string("character '") + text_[at_] + "'";
    return "byte " + std::to_string(byte);
  }

  // The position is taken from the cursor at this moment, so a caller that wants to point
  // elsewhere must move the cursor first. Returning false lets callers fail in a single statement.
  bool fail(std::string what) {
    error_ = std::move(what) + " at byte " + std::to_string(at_);
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string error_;
};

void serialize_number(std::string& out, double value) {
  // JSON has no spelling for NaN or infinities, so they leave before either number format is
  // chosen.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) value = 0;  // -0 is written as 0, as JavaScript does
  // Integral values below 1e21 are written with all their digits, as JavaScript writes them; the
  // rest in the shortest form that reads back as the same double.
  if (std::trunc(value) == value && std::fabs(value) < 1e21) {
    append_integral(out, value);
  } else {
    append_shortest(out, value);
  }
}

// https://www.rfc-editor.org/rfc/rfc8259#section-7
void serialize_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Text that is not UTF-8 is repaired the one way the host repairs text (each maximal invalid
  // subpart becomes one U+FFFD), so that the page reads the same text whatever path it took.
  std::string repaired;
  // `repaired` is declared outside this block because `text` views it until the function ends.
  // Text that is already valid is not copied.
  if (!is_utf8(text)) {
    repaired = utf8_lossy(text);
    text = repaired;
  }
  out += '"';
  std::size_t at = 0;
  while (at < text.size()) {
    // Runs of printable ASCII other than '"' and '\\' are written as they are, in one piece.
    const std::size_t run_start = at;
    while (at < text.size()) {
      const auto byte = static_cast<unsigned char>(text[at]);
      if (byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\') break;
      ++at;
    }
    out.append(text.data() + run_start, at - run_start);
    if (at == text.size()) break;

    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence_length(text, at);  // never 0: the text is UTF-8 here
      out.append(text.data() + at, length);
      at += length;
      continue;
    }
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {  // the other control characters and DEL
        // These bytes are all below 0x80, so two hexadecimal digits after "00" are enough: 0x1F
        // gives 1 and f. The array has no terminating zero, hence the explicit size.
        const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
    ++at;
  }
  out += '"';
}

void serialize_value(std::string& out, const Json& value) {
  // Each test asks whether the pointer is null, not what it points at, so a stored false or 0
  // still takes its own branch. Null is what remains when no accessor matches.
  if (const bool* boolean = value.as_bool()) {
    out += *boolean ? "true" : "false";
  } else if (const double* number = value.as_number()) {
    serialize_number(out, *number);
  } else if (const std::string* text = value.as_string()) {
    serialize_string(out, *text);
  } else if (const Json::Array* array = value.as_array()) {
    out += '[';
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (i) out += ',';
      serialize_value(out, (*array)[i]);
    }
    out += ']';
  } else if (const Json::Object* object = value.as_object()) {
    out += '{';
    for (std::size_t i = 0; i < object->size(); ++i) {
      if (i) out += ',';
      serialize_string(out, (*object)[i].name);
      out += ':';
      serialize_value(out, (*object)[i].value);
    }
    out += '}';
  } else {
    out += "null";
  }
}

}  // namespace

// The parser lives for this call only, and the result owns copies of its strings, so `text` may go
// afterwards.
Result<Json> Json::parse(std::string_view text) { return Parser(text).parse_document(); }

std::string Json::serialize() const {
  std::string out;
  out.reserve(64);  // most replies are short; this saves them the regrowth from the inline buffer
  serialize_value(out, *this);
  return out;
}

// Searches from the back, so {"a":1,"a":2} gives 2 for "a". The pointer leads into this value and
// holds only while the object is neither changed nor destroyed.
const Json* Json::find(std::string_view name) const {
  const Object* object = as_object();
  if (!object) return nullptr;
  for (auto member = object->rbegin(); member != object->rend(); ++member) {
    if (member->name == name) return &member->value;
  }
  return nullptr;
}

// Values of different types are unequal. Objects compare member by member in written order, so the
// same members in another order are unequal, and NaN differs from itself as in any double
// comparison.
bool operator==(const Json& a, const Json& b) { return a.value_ == b.value_; }

}  // namespace virel
