// Delivers a page event to the listeners that pages registered with the event plugin, each in its
// own web view: {event, id (the listener's), payload, source (the web view it comes from)}.
//
// The payload is written out once per event, and each web view that listens gets one script that
// holds it once, however many of its listeners hear it: what an event costs grows with its payload
// and with its listeners, never with the two multiplied.
//
//   deliver_page_event(shell, listeners, "virel://menu-clicked", payload, "main",
//                      [](const Listener& l) { return l.webview == "main"; });
#pragma once

#include <functional>
#include <string_view>

#include "core/base/json.h"
#include "core/window/shell.h"
#include "plugins/listener_table.h"

namespace virel {

void deliver_page_event(const Shell& shell, const ListenerTable& listeners, std::string_view event,
                        const Json& payload, std::string_view source,
                        const std::function<bool(const Listener&)>& accepts);

}  // namespace virel
