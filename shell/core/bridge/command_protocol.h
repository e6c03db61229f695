// The command protocol: what becomes of a page's command request, in two steps shaped like the
// asset protocol. The backend reads the request and writes the response; it decides nothing.
//
// 1. admit() takes the request's head (URL, method, Origin and key headers) and the labels of the
//    calling window and web view, and answers a refusal with its text (an HttpResponse to send), a
//    drop (no answer at all: another sender than this launch's pages), or an admission.
// 2. run() takes the admission and the body, runs the command, and answers the full response
//    through `reply`, at once or later (a command may wait on the platform).
//
//   CommandHeadOutcome head = protocol.admit(request_head, "main", "main");
//   if (auto* refusal = std::get_if<HttpResponse>(&head)) send(*refusal);
//   else if (std::holds_alternative<CommandDrop>(head)) fail_without_answer();
//   else protocol.run(std::get<CommandAdmission>(std::move(head)), body, site, plugins, send);
//
// The body is the arguments as JSON text, optionally followed by one NUL byte and raw bytes (image
// data travels so, not as JSON arrays of numbers); JSON text never holds a raw NUL. An empty body
// means the arguments {}. A result of raw bytes is answered as application/octet-stream.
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
  std::string_view url;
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

  CommandHeadOutcome admit(const CommandRequestHead& head, std::string_view window_label,
                           std::string_view webview_label) const;

  // Runs an admitted command with its body; `reply` gets the response exactly once, on the thread
  // that finishes the command (the main thread).
  void run(CommandAdmission admission, std::vector<std::uint8_t> body, const CallSite& site,
           std::span<Plugin* const> plugins, ResponseReply reply) const;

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
Result<CommandBody> parse_command_body(std::string_view command, std::vector<std::uint8_t> body);

}  // namespace virel
