/*
 * Reads one named field of a command's JSON arguments at a time and answers either the checked
 * value or an error naming the field. For strings, booleans and integers the optional reader does
 * all the checking, and the required reader calls it and turns an empty optional into a missing
 * error. number_field and any_field check by themselves, and id_field narrows integer_field.
 */
#include "plugins/arguments.h"

#include <cmath>

namespace virel {
namespace {

Error missing(std::string_view name) { return Error{"argument " + std::string(name) + " is missing"}; }
Error wrong(std::string_view name, std::string_view what) {
  return Error{"argument " + std::string(name) + " must be " + std::string(what)};
}

// An explicit null counts as absent: {"label": null} reads like {}, so optional readers answer an
// empty optional and required ones report the field missing.
const Json* present(const Json& args, std::string_view name) {
  const Json* value = args.find(name);
  return value != nullptr && !value->is_null() ? value : nullptr;
}

}  // namespace

// Unlike the typed readers, this accepts null as present. It answers a pointer and not a copy, so
// args must outlive the result.
Result<const Json*> any_field(const Json& args, std::string_view name) {
  if (args.as_object() == nullptr) return Error{"the arguments must be an object"};
  const Json* value = args.find(name);
  if (value == nullptr) return missing(name);
  return value;
}

Result<std::optional<std::string>> optional_string_field(const Json& args, std::string_view name) {
  if (args.as_object() == nullptr) return Error{"the arguments must be an object"};
  const Json* value = present(args, name);
  if (value == nullptr) return std::optional<std::string>();
  if (value->as_string() == nullptr) return wrong(name, "a string");
  return std::optional<std::string>(*value->as_string());
}

Result<std::string> string_field(const Json& args, std::string_view name) {
  auto value = optional_string_field(args, name);
  if (!value) return value.error();
  if (!*value) return missing(name);
  // The first star opens the Result and the second the optional, both tested above.
  return std::move(**value);
}

Result<std::optional<bool>> optional_bool_field(const Json& args, std::string_view name) {
  if (args.as_object() == nullptr) return Error{"the arguments must be an object"};
  const Json* value = present(args, name);
  if (value == nullptr) return std::optional<bool>();
  if (value->as_bool() == nullptr) return wrong(name, "true or false");
  return std::optional<bool>(*value->as_bool());
}

Result<bool> bool_field(const Json& args, std::string_view name) {
  auto value = optional_bool_field(args, name);
  if (!value) return value.error();
  // This tests the optional, not the boolean in it, so a field holding false is returned as false
  // and not reported missing.
  if (!*value) return missing(name);
  return **value;
}

Result<std::optional<std::int64_t>> optional_integer_field(const Json& args, std::string_view name, std::int64_t min,
                                                           std::int64_t max) {
  if (args.as_object() == nullptr) return Error{"the arguments must be an object"};
  const Json* value = present(args, name);
  if (value == nullptr) return std::optional<std::int64_t>();
  // 3.0 is read as 3, while 2.5 differs from its truncation, NaN differs even from itself, and
  // infinity lies beyond max.
  const double* number = value->as_number();
  // The range is checked on the double, before any conversion, so that no value overflows.
  if (number == nullptr || std::trunc(*number) != *number || *number < static_cast<double>(min) ||
      *number > static_cast<double>(max)) {
    return wrong(name, "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return std::optional<std::int64_t>(static_cast<std::int64_t>(*number));
}

Result<std::int64_t> integer_field(const Json& args, std::string_view name, std::int64_t min, std::int64_t max) {
  auto value = optional_integer_field(args, name, min, max);
  if (!value) return value.error();
  if (!*value) return missing(name);
  return **value;
}

Result<double> number_field(const Json& args, std::string_view name) {
  if (args.as_object() == nullptr) return Error{"the arguments must be an object"};
  const Json* value = present(args, name);
  if (value == nullptr) return missing(name);
  if (value->as_number() == nullptr || !std::isfinite(*value->as_number())) return wrong(name, "a number");
  return *value->as_number();
}

Result<std::uint64_t> id_field(const Json& args, std::string_view name) {
  // The minimum of 1 lets the cast to unsigned keep the value, and refuses 0, which
  // ListenerTable::add uses to say that it is full.
  auto value = integer_field(args, name, 1, kMaxSafeInteger);
  if (!value) return value.error();
  return static_cast<std::uint64_t>(*value);
}

}  // namespace virel
