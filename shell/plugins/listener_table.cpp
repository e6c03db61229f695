/*
 * Keeps the listeners of all web views in one vector, in order of registration, and scans it to
 * add, remove and find them. Ids rise from 1 across all web views and are not reused after a
 * removal.
 */
#include "plugins/listener_table.h"

#include <algorithm>

namespace virel {

std::uint64_t ListenerTable::add(std::string_view webview, std::string_view event, std::uint64_t handler) {
  // Only this web view's listeners count, so one full page does not keep others from registering.
  const auto held = std::count_if(listeners_.begin(), listeners_.end(),
                                  [&](const Listener& l) { return l.webview == webview; });
  if (static_cast<std::size_t>(held) >= kMaxPerWebview) return 0;
  listeners_.push_back({next_id_, std::string(webview), std::string(event), handler});
  // Answers the id just stored, then advances; a refusal above uses up no id.
  return next_id_++;
}

bool ListenerTable::remove(std::string_view webview, std::uint64_t id) {
  return std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.webview == webview; }) > 0;
}

void ListenerTable::drop_webview(std::string_view webview) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview == webview; });
}

std::vector<Listener> ListenerTable::listening(std::string_view event) const {
  std::vector<Listener> found;
  for (const Listener& l : listeners_) {
    if (l.event == event) found.push_back(l);
  }
  return found;
}

bool is_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

}  // namespace virel
