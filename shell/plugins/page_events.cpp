#include "plugins/page_events.h"

namespace virel {

void deliver_page_event(const Shell& shell, const ListenerTable& listeners, std::string_view event,
                        const Json& payload, std::string_view source,
                        const std::function<bool(const Listener&)>& accepts) {
  for (const Listener& listener : listeners.listening(event)) {
    if (!accepts(listener)) continue;
    ShellWindow* window = shell.find_shell_window(listener.webview);
    if (window == nullptr) continue;
    window->deliver(listener.handler, Json::Object{{"event", Json(listener.event)},
                                                   {"id", Json(listener.id)},
                                                   {"payload", payload},
                                                   {"source", Json(source)}});
  }
}

}  // namespace virel
