// The one entry of every engine request for the shell's own hosts: the backend hands over one
// request as the engine gave it (method, address, headers, a way to read the body) and carries out
// what comes back; everything in between (whose address it is, the CORS preflight, the Origin and
// key checks, the rules, reading and bounding the body, running the command) happens here, once.
//
//   RequestOutcome outcome = shell_window.serve_request(request, [](HttpResponse r) { send(r); });
//   NotOurs       -> leave the request to the engine (it is for nobody's host of ours)
//   HttpResponse  -> send it now
//   Later         -> the engine waits (take its deferral); the reply comes through the callback,
//                    exactly once, on the main thread
//   Dropped       -> no answer a page can read: fail the request as a network error would
//
// Both protocols' addresses are decided by ShellAddresses. An address of one of our hosts that we do
// not serve (it does not parse, carries a port or user information) is answered with a refusal,
// never left to the engine, which would send it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/assets/asset_protocol.h"
#include "core/base/result.h"
#include "core/bridge/command_protocol.h"
#include "core/window/shell_addresses.h"

namespace virel {

// Reads the request's body, at most `limit` bytes and one more (so that a larger body shows as
// such). None: the engine handed over no body at all, which is not the same as an empty one.
using BodyReader = std::function<Result<std::optional<std::vector<std::uint8_t>>>(std::size_t limit)>;
// A header's raw value by its name (compared without regard to case by the engine), or none.
using HeaderReader = std::function<std::optional<std::string>(std::string_view name)>;

struct EngineRequest {
  std::string_view url;
  std::string_view method;
  HeaderReader header;
  BodyReader body;  // may be empty: a request without one
};

struct NotOurs {};
struct Later {};
struct Dropped {
  std::string why;
};
using RequestOutcome = std::variant<NotOurs, HttpResponse, Later, Dropped>;

// Who asks: the window and web view whose page sent the request, and the origin of its start page
// (which local assets answer).
struct RequestSite {
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view window_origin;
};

// Runs an admitted command with its parsed body; `answer` gets the result exactly once.
using CommandAnswer = std::function<void(Result<CommandValue>)>;
using CommandRunner = std::function<void(const CommandAdmission& admission, CommandBody body, CommandAnswer answer)>;

class RequestEntry {
 public:
  // All three must outlive the entry.
  RequestEntry(const ShellAddresses& addresses, const AssetProtocol& assets, const CommandProtocol& commands)
      : addresses_(addresses), assets_(assets), commands_(commands) {}

  RequestOutcome serve(const EngineRequest& request, const RequestSite& site, const CommandRunner& run,
                       ResponseReply later) const;

 private:
  RequestOutcome serve_command(const Url& url, const EngineRequest& request, const RequestSite& site,
                               const CommandRunner& run, ResponseReply later) const;

  const ShellAddresses& addresses_;
  const AssetProtocol& assets_;
  const CommandProtocol& commands_;
};

}  // namespace virel
