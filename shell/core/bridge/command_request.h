// What the backend reads from a command request before the gate decides it.
//
// The bridge script sends each command as a POST to the command scheme, with the command name as
// the percent-encoded path, the arguments as a JSON body and the per-launch key in a header. The
// engine sets the Origin header from the calling frame, which is how an iframe is judged by its
// own origin. A request that fails here never reaches the gate.
//
//   Result<Url> origin = read_origin_header(headers.get("Origin"));   // std::optional<std::string_view>
//   if (!origin) return reply_error(origin.error().message);          // "missing Origin header", ...
//   if (!key.matches(headers.get(kInvokeKeyHeader).value_or(""))) return drop_without_answer();  // bridge_script.h
//   std::string command = command_name_from_path(request_url.path);  // "plugin:window|title"
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/base/url.h"

namespace virel {

// The page address from the raw bytes of the Origin header, or the refusal text: "missing Origin
// header" when absent, "Origin header value must be a string" when not UTF-8 or holding a control
// character, "Origin header is not a valid URL" when it does not parse (as "null" from a sandboxed
// or data: frame).
Result<Url> read_origin_header(std::optional<std::string_view> value);

// The per-launch key that the shell gives its pages: 128 bits from the operating system's random
// source (the backend makes it), sent as 32 lowercase hexadecimal digits.
class InvokeKey {
 public:
  explicit InvokeKey(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  std::string hex() const;

  // Compares in time that does not depend on where the texts differ, so a page cannot learn the
  // key byte by byte from how fast it is refused.
  bool matches(std::string_view header_value) const;

 private:
  std::array<std::uint8_t, 16> bytes_;
};

// The command name from the path of the request URL: without the leading '/', percent-decoded to
// raw bytes. Names are compared byte for byte, so nothing is replaced; a '%' that does not begin a
// valid escape is kept as written.
std::string command_name_from_path(std::string_view path);

}  // namespace virel
