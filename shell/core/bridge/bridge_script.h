// The bridge script: the page-facing API of the host, injected at document start into every frame.
//
//   const title = await window.__VIREL__.invoke("plugin:window|title");
//   await window.__VIREL__.invoke("plugin:app|version", {});        // resolves to the result
//   // rejects with the error text, e.g. "Command plugin:window|set_title not allowed by ACL"
//
// invoke(command, args) sends one command over the command protocol: a POST to
// <endpoint><command, percent-encoded> with the arguments as a JSON body and the per-launch key in
// kInvokeKeyHeader. The engine adds the calling frame's Origin header, by which the host judges the
// page. The answer is JSON: the result with a 2xx status, the error text otherwise.
#pragma once

#include <string>
#include <string_view>

namespace virel {

inline constexpr std::string_view kCommandProtocol = "virel-ipc";
inline constexpr std::string_view kInvokeKeyHeader = "Virel-Invoke-Key";

// `endpoint` is the command protocol's origin followed by "/"; `key` the per-launch key in hex.
std::string bridge_script(std::string_view endpoint, std::string_view key);

}  // namespace virel
