// Reading a command's arguments: named fields of the JSON object a page sent, each checked for its
// type and range. Pages are untrusted, so every failure is an error naming the field, and nothing
// is assumed of a field that is absent or of another type.
//
//   auto width = integer_field(call.args, "width", 1, kMaxImageSide);
//   if (!width) return width.error();   // "argument width must be a whole number from 1 to 16384"
//   auto label = optional_string_field(call.args, "label");
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json.h"
#include "core/base/result.h"

namespace virel {

// The largest integer a JavaScript number holds exactly: ids and handler numbers stay below it.
inline constexpr std::int64_t kMaxSafeInteger = (std::int64_t{1} << 53) - 1;

Result<std::string> string_field(const Json& args, std::string_view name);
Result<std::optional<std::string>> optional_string_field(const Json& args, std::string_view name);
Result<bool> bool_field(const Json& args, std::string_view name);
Result<std::optional<bool>> optional_bool_field(const Json& args, std::string_view name);
Result<std::int64_t> integer_field(const Json& args, std::string_view name, std::int64_t min, std::int64_t max);
Result<std::optional<std::int64_t>> optional_integer_field(const Json& args, std::string_view name, std::int64_t min,
                                                           std::int64_t max);
Result<double> number_field(const Json& args, std::string_view name);
// A positive id: a resource, a listener or a page's callback.
Result<std::uint64_t> id_field(const Json& args, std::string_view name);
// Present and of any type.
Result<const Json*> any_field(const Json& args, std::string_view name);

}  // namespace virel
