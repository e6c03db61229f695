/*
 * Groups the accepted listeners by web view in one pass over the table, then runs one script in
 * each web view whose window still has a native side.
 */
#include "plugins/page_events.h"

#include <map>
#include <vector>

#include "core/bridge/bridge_script.h"

namespace virel {

void deliver_page_event(const Shell& shell, const ListenerTable& listeners, std::string_view event,
                        const Json& payload, std::string_view source,
                        const std::function<bool(const Listener&)>& accepts) {
  // The web views in the order their first listener registered, each with its listeners in order.
  std::vector<std::string> order;
  std::map<std::string, std::vector<EventListenerCall>, std::less<>> calls;
  for (const Listener& listener : listeners.listening(event)) {
    if (!accepts(listener)) continue;
    auto [at, added] = calls.try_emplace(listener.webview);
    // The map sorts by label, so the order is kept apart: `added` is true only for a web view's
    // first accepted listener.
    if (added) order.push_back(listener.webview);
    at->second.push_back({listener.handler, listener.id});
  }
  if (order.empty()) return;
  const std::string payload_json = payload.serialize();
  for (const std::string& webview : order) {
    ShellWindow* window = shell.find_shell_window(webview);
    // A window that is gone is skipped, and the web views after it still get the event.
    if (window == nullptr || window->native() == nullptr) continue;
    window->native()->evaluate_script(event_fanout_script(event, source, payload_json, calls[webview]));
  }
}

}  // namespace virel
