// Json: the host's JSON value, for command arguments that pages send and the replies they receive.
//
// Pages are untrusted, so parsing is strict and bounded: RFC 8259 with no extensions, UTF-8 input
// only, and a nesting limit so that deep input cannot exhaust the stack. Failures are Result errors.
// Objects keep their members in the order written. Numbers are doubles, as in JavaScript.
//
//   Result<Json> args = Json::parse(R"({"label":"main","value":[1,2,3]})");
//   if (!args) return Error{"invalid arguments: " + args.error().message};
//   if (const Json* label = args->find("label"); label && label->as_string()) use(*label->as_string());
//   Json reply = Json::Object{{"ok", true}, {"size", 3}};
//   reply.serialize() == R"({"ok":true,"size":3})"
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/result.h"

namespace virel {

struct JsonMember;

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::vector<JsonMember>;  // in the order written; names may repeat

  // Deeper arrays and objects are refused by parse().
  static constexpr std::size_t kMaxDepth = 128;

  // Defined below JsonMember, which must be complete wherever the variant is built.
  Json();  // null
  Json(std::nullptr_t);
  Json(bool value);
  Json(double value);
  template <std::integral Integer>
    requires(!std::same_as<Integer, bool>)
  Json(Integer value);
  Json(std::string value);
  Json(std::string_view value);
  Json(const char* value);
  Json(Array value);
  Json(Object value);

  // https://www.rfc-editor.org/rfc/rfc8259
  static Result<Json> parse(std::string_view text);

  // Compact JSON text: no whitespace, strings as UTF-8 (bytes that are not UTF-8 become U+FFFD),
  // integral numbers without a fraction, NaN and infinities as null.
  std::string serialize() const;

  bool is_null() const { return value_.index() == 0; }
  const bool* as_bool() const { return std::get_if<bool>(&value_); }
  const double* as_number() const { return std::get_if<double>(&value_); }
  const std::string* as_string() const { return std::get_if<std::string>(&value_); }
  const Array* as_array() const { return std::get_if<Array>(&value_); }
  const Object* as_object() const { return std::get_if<Object>(&value_); }

  // The value of the member named `name` of an object, the last one when the name repeats (as
  // JavaScript's JSON.parse keeps it); null when this is not an object or has no such member.
  const Json* find(std::string_view name) const;

  friend bool operator==(const Json& a, const Json& b);

 private:
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value_;
};

struct JsonMember {
  std::string name;
  Json value;

  friend bool operator==(const JsonMember& a, const JsonMember& b) = default;
};

inline Json::Json() = default;
inline Json::Json(std::nullptr_t) {}
inline Json::Json(bool value) : value_(value) {}
inline Json::Json(double value) : value_(value) {}
template <std::integral Integer>
  requires(!std::same_as<Integer, bool>)
inline Json::Json(Integer value) : value_(static_cast<double>(value)) {}
inline Json::Json(std::string value) : value_(std::move(value)) {}
inline Json::Json(std::string_view value) : value_(std::string(value)) {}
inline Json::Json(const char* value) : value_(std::string(value)) {}
inline Json::Json(Array value) : value_(std::move(value)) {}
inline Json::Json(Object value) : value_(std::move(value)) {}

}  // namespace virel
