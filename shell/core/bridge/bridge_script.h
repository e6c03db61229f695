// The bridge script: the page-facing API of the host, injected at document start into every frame.
//
//   const title = await window.__VIREL__.invoke("plugin:window|title");
//   await window.__VIREL__.invoke("plugin:app|version", {});        // resolves to the result
//   // rejects with the error text, e.g. "Command plugin:window|set_title not allowed by ACL"
//   await window.__VIREL__.invoke("plugin:image|new", {width: 1, height: 1}, new Uint8Array(4));
//   const id = window.__VIREL__.callback(event => ...);  // a handler id for the event plugin
//
// invoke(command, args, bytes) sends one command over the command protocol: a POST to
// <endpoint><command, percent-encoded> with the arguments as JSON (and, when given, a NUL byte and
// the raw bytes of an ArrayBuffer or typed array) as the body and the per-launch key in
// kInvokeKeyHeader. The engine adds the calling frame's Origin header, by which the host judges the
// page. The answer is JSON (or raw bytes, resolved as a Uint8Array): the result with a 2xx status,
// the error text otherwise.
//
// Where the engine has a message channel of its own (WebView2's window.chrome.webview), a command
// whose request fails, or comes back marked as having lost its Origin or body (kTransportHeader),
// goes again as a message (command_message.h); the answer comes back as a message with its id.
//
// The script captures everything it uses before any page script runs and builds what it sends from
// objects without a prototype, so a page that replaces globals or adds getters to Object.prototype
// can neither read the key nor change what is sent.
//
// Drag regions: a press on an element with kDragRegionAttribute sends plugin:window|start_dragging,
// a double click plugin:window|internal_toggle_maximize; the element receives a
// "virel-drag-region" event with the outcome.
//
// Host-to-page events: callback(fn) registers fn in this frame under a number; the host delivers
// an event to the page's main frame with event_delivery_script(), which calls it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/json.h"

namespace virel {

inline constexpr std::string_view kCommandProtocol = "virel-ipc";
inline constexpr std::string_view kInvokeKeyHeader = "Virel-Invoke-Key";
// Marks a refusal of a request that the engine delivered without its Origin or its body ("lost"):
// the bridge sends the command again over the engine's message channel, where there is one.
inline constexpr std::string_view kTransportHeader = "virel-transport";
// Marks an element as a drag region of the window: <div data-virel-drag-region>...</div>.
inline constexpr std::string_view kDragRegionAttribute = "data-virel-drag-region";

// `endpoint` is the command protocol's origin followed by "/"; `key` the per-launch key in hex.
std::string bridge_script(std::string_view endpoint, std::string_view key);

// Calls the main frame's callback `handler` with `payload`; nothing when the page has none (it
// navigated away, or unregistered it).
std::string event_delivery_script(std::uint64_t handler, const Json& payload);

// One event for several listeners of the main frame at once, as the event plugin delivers it: the
// payload's JSON text stands in the script once, whatever the number of listeners, and each
// listener's callback gets {event, id (the listener's), payload, source} of its own around that one
// payload object. A callback that throws keeps none of the others from hearing the event.
struct EventListenerCall {
  std::uint64_t handler;   // the page's callback
  std::uint64_t listener;  // the host's listener id
};
std::string event_fanout_script(std::string_view event, std::string_view source, std::string_view payload_json,
                                std::span<const EventListenerCall> calls);

}  // namespace virel
