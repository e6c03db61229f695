// Page listeners of host events: a callback id registered by a page (window.__VIREL__.callback),
// held for one web view under one event name. The event and app plugins keep one table each; a
// web view whose page is gone loses its listeners.
//
//   std::uint64_t id = table.add("main", "virel://window-resized", 7);
//   for (const Listener& l : table.listening("virel://window-resized")) deliver(l);
//   table.drop_webview("main");
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace virel {

struct Listener {
  std::uint64_t id = 0;       // the host's, answered to listen
  std::string webview;        // the web view whose page registered it
  std::string event;
  std::uint64_t handler = 0;  // the page's callback id
};

class ListenerTable {
 public:
  // A page may hold this many listeners at once; more is a page gone wrong, not a use.
  static constexpr std::size_t kMaxPerWebview = 4096;

  // The new listener's id, or 0 when the web view holds kMaxPerWebview already.
  std::uint64_t add(std::string_view webview, std::string_view event, std::uint64_t handler);
  // False when the web view holds no listener of this id.
  bool remove(std::string_view webview, std::uint64_t id);
  void drop_webview(std::string_view webview);
  std::vector<Listener> listening(std::string_view event) const;  // copies: delivery may change the table
  std::size_t size() const { return listeners_.size(); }

 private:
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// Event names are short and plain: letters, digits, "-", "/", ":" and "_".
bool is_event_name(std::string_view name);

}  // namespace virel
