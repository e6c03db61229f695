// Commands over the engine's own web-message channel, where the engine has one (WebView2's
// window.chrome.webview.postMessage). The bridge sends a command this way when the request path
// fails (an engine that loses a cross-origin request's body or Origin on the way, or fails its
// preflight); the host turns the message into the same command request and runs it through the same
// request entry, so that the origin, key and access rules are the same on both paths.
//
// The page's origin is never read from the message: it is the origin of the document that the
// engine names as the message's source.
//
//   page:   chrome.webview.postMessage('{"virel":"invoke","id":7,"path":"plugin%3Aapp%7Cversion",'
//                                      '"key":"<key>","body":"{}"}')
//   host:   {"virel":"answer","id":7,"status":200,"type":"application/json","body":"\"1.0.0\""}
//
// Raw bytes travel as base64: "bytes" beside "body" in the message, and "bytes" in place of "body"
// in an answer of raw bytes (application/octet-stream).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets/asset_protocol.h"
#include "core/base/result.h"

namespace virel {

struct CommandMessage {
  double id = 0;      // the bridge's number for the answer, echoed
  std::string path;   // the command name as in a request's path: percent-encoded
  std::string key;
  std::string body;   // the request body the path would carry: the arguments, then NUL and raw bytes
};

// The message as the bridge sends it; an error for anything else (another script's message) and
// for a message larger than twice the largest body a request may carry.
Result<CommandMessage> read_command_message(std::string_view text);

// The Origin header that a request from the document at `source` carries: its origin's ASCII
// serialisation (scheme, host and port also for a scheme of our own with a host), "null" for an
// opaque origin (a data:, about: or file: document).
std::string origin_of_document(std::string_view source);

// The answer to message `id`, as JSON text for the engine to post back to the sending frame.
std::string command_answer_message(double id, const HttpResponse& response);

}  // namespace virel
