// The command protocol: what becomes of a page's command request. The request entry
// (request_entry.h) runs it; the backend reads the request and writes the response, deciding nothing.
//
// 1. preflight() answers the engine's CORS preflight (OPTIONS) of a command: the bridge posts across
//    origins with a header that is not safelisted, so a web engine that applies CORS to the
//    responses of intercepted requests asks first. It admits exactly a POST with the key header, for
//    whichever origin asks: refusals are meant to reach every page, and the key decides the rest.
// 2. admit() takes the request's head (URL, method, Origin and key headers) and the labels of the
//    calling window and web view, and answers a refusal with its text (an HttpResponse to send), a
//    drop (no answer at all: another sender than this launch's pages), or an admission.
// 3. parse_command_body() reads the admitted body; the entry then runs the command.
//
// The body is the arguments as JSON text, optionally followed by one NUL byte and raw bytes (image
// data travels so, not as JSON arrays of numbers); JSON text never holds a raw NUL. The bridge
// always sends the arguments, at least "{}": a body that is missing or empty was lost on the way
// (an engine may hand over an intercepted request without its body) and is refused, never run as
// {}. A result of raw bytes is answered as application/octet-stream.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/access/gate.h"
#include "core/assets/asset_protocol.h"
#include "core/bridge/command_request.h"
#include "core/bridge/plugin.h"
#include "core/window/shell_addresses.h"

namespace virel {

// What the backend reads of a request before its body.
struct CommandRequestHead {
  const Url& url;  // parsed once, by the request entry
  std::string_view method;
  std::optional<std::string_view> origin;      // the Origin header's raw bytes
  std::optional<std::string_view> invoke_key;  // the kInvokeKeyHeader header
};

// No answer at all: the request fails as a network error would.
struct CommandDrop {
  std::string_view why;
};

struct CommandAdmission {
  std::string command;                           // the full name as sent
  std::variant<PluginCall, ApplicationCall> call;
  std::optional<std::string> allow_origin;       // echoed so that the page can read the answer
};

using CommandHeadOutcome = std::variant<HttpResponse, CommandDrop, CommandAdmission>;
using ResponseReply = std::function<void(HttpResponse)>;

class CommandProtocol {
 public:
  // The JSON text of the arguments, the raw bytes after it, and the whole body. Commands take small
  // JSON; the bound keeps a parse within a small multiple of its input in memory and time. The raw
  // bytes have a limit of their own, so that the largest image a page may send (4096 x 4096 RGBA,
  // 64 MiB) fits beside its arguments.
  static constexpr std::size_t kMaxArgumentsBytes = std::size_t{1} << 20;  // 1 MiB
  static constexpr std::size_t kMaxRawBytes = std::size_t{64} << 20;       // 64 MiB
  static constexpr std::size_t kMaxBodyBytes = kMaxArgumentsBytes + 1 + kMaxRawBytes;

  // All three must outlive the protocol.
  CommandProtocol(const ShellAddresses& addresses, const AccessAuthority& access, const InvokeKey& key)
      : addresses_(addresses), access_(access), key_(key) {}

  // The answer to a preflight with these headers: 204 with the allowed origin, method and header
  // when the Origin header is text and nothing but a POST with the key header is asked; otherwise
  // 403 without them, which fails the preflight and so the command.
  static HttpResponse preflight(std::optional<std::string_view> origin, std::optional<std::string_view> request_method,
                                std::optional<std::string_view> request_headers);

  CommandHeadOutcome admit(const CommandRequestHead& head, std::string_view window_label,
                           std::string_view webview_label) const;

  // The answer a page's invoke() reads: the result with 200, or the error text as a JSON string
  // with 400.
  static HttpResponse response(const Result<CommandValue>& result, const std::optional<std::string>& allow_origin);

 private:
  const ShellAddresses& addresses_;
  const AccessAuthority& access_;
  const InvokeKey& key_;
};

// The arguments and raw bytes of a body, or the refusal text.
struct CommandBody {
  Json args;
  std::vector<std::uint8_t> bytes;
};
// `body` none: the engine handed over no body.
Result<CommandBody> parse_command_body(std::string_view command, std::optional<std::vector<std::uint8_t>> body);

}  // namespace virel
