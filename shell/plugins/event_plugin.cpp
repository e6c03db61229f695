// The event plugin: events between pages, and the shell's own window events, delivered to the
// callbacks that pages register (window.__VIREL__.callback). Listeners belong to the web view that
// registered them and go with its page.
#include <functional>

#include "core/window/shell.h"
#include "plugins/arguments.h"
#include "plugins/builtin_plugins.h"
#include "plugins/listener_table.h"
#include "plugins/page_events.h"

namespace virel {
namespace {

// Gives the commands below and the shell's own notifications one way to reach listeners. The table
// itself lies in the shared state, so that other plugins can deliver to the same listeners.
class EventState final : public PluginState {
 public:
  explicit EventState(SharedState shared) : shared(std::move(shared)) {}
  // A window's event goes only to the page in that window: when "main" is resized, listeners
  // registered by "main" hear it and those of another web view do not, even under the same event
  // name. The window's label is also passed as the source.
  void window_event(ShellWindow& window, const WindowEvent& event) override {
    deliver(window.shell(), shell_event_name(event.kind), event.payload, window.label(),
            [&](const Listener& l) { return l.webview == window.label(); });
  }
  // Without this, a listener would outlast its page and later events would still be aimed at a
  // callback that no longer exists.
  void page_gone(std::string_view webview) override { shared->page_listeners.drop_webview(webview); }

  void deliver(const Shell& shell, std::string_view event, const Json& payload, std::string_view source,
               const std::function<bool(const Listener&)>& accepts) const {
    deliver_page_event(shell, shared->page_listeners, event, payload, source, accepts);
  }

  SharedState shared;
};

Result<std::string> event_field(const Json& args) {
  auto event = string_field(args, "event");
  if (!event) return event.error();
  // The error text below spells out the rule of is_event_name, length and characters alike, so the
  // two must change together.
  if (!is_event_name(*event)) {
    return Error{"argument event must be 1 to 256 letters, digits or the characters - / : _"};
  }
  return event;
}

Result<CommandValue> listen(const Invocation& call) {
  auto event = event_field(call.args);
  if (!event) return event.error();
  auto handler = id_field(call.args, "handler");
  if (!handler) return handler.error();
  // The listener is filed under the caller's own label, taken from the invocation and not from the
  // arguments, so a page registers only for itself. state_as names EventState because
  // make_event_state is the factory in this plugin's table row.
  const std::uint64_t id = call.state_as<EventState>().shared->page_listeners.add(call.webview_label, *event, *handler);
  // Real ids start at 1, which leaves 0 to mean that the web view has reached its limit.
  if (id == 0) return Error{"this page holds too many listeners"};
  return Json(id);
}

Result<CommandValue> unlisten(const Invocation& call) {
  auto id = id_field(call.args, "id");
  if (!id) return id.error();
  // Both the label and the id must match, so a page that sends another page's listener id gets the
  // error and that listener stays.
  if (!call.state_as<EventState>().shared->page_listeners.remove(call.webview_label, *id)) {
    return Error{"argument id names no listener of this page"};
  }
  return Json();
}

// The payload is optional: an event sent without one carries a default Json. Callers run
// event_field first, which has already refused arguments that are not an object.
Json payload_of(const Json& args) {
  const Json* payload = args.find("payload");
  return payload != nullptr ? *payload : Json();
}

Result<CommandValue> emit(const Invocation& call) {
  auto event = event_field(call.args);
  if (!event) return event.error();
  // Every listener of the event is accepted, in whichever web view, the sender's own included.
  call.state_as<EventState>().deliver(call.window.shell(), *event, payload_of(call.args), call.webview_label,
                                      [](const Listener&) { return true; });
  return Json();
}

// {kind: "any"} or {kind: "window" | "webview", label}; each window holds one web view of its own
// label, so both name the same page.
Result<std::optional<std::string>> target_label(const Invocation& call) {
  auto target = any_field(call.args, "target");
  if (!target) return target.error();
  // any_field lets a target of null or of another type through; string_field then refuses it,
  // since it reads only from objects, and the prefix tells the page which part was wrong.
  auto kind = string_field(**target, "kind");
  if (!kind) return Error{"argument target.kind: " + kind.error().message};
  // An empty optional means no restriction, and a label sent along with "any" is not looked at.
  if (*kind == "any") return std::optional<std::string>();
  if (*kind != "window" && *kind != "webview") return Error{"argument target.kind must be any, window or webview"};
  auto label = string_field(**target, "label");
  if (!label) return Error{"argument target.label: " + label.error().message};
  // An unknown label is an error here, where otherwise the event would reach nobody and the page
  // would be told it succeeded.
  if (call.window.shell().find_shell_window(*label) == nullptr) {
    return Error{"argument target.label names no " + *kind + " of this application"};
  }
  return std::optional<std::string>(std::move(*label));
}

Result<CommandValue> emit_to(const Invocation& call) {
  auto event = event_field(call.args);
  if (!event) return event.error();
  auto label = target_label(call);
  if (!label) return label.error();
  call.state_as<EventState>().deliver(call.window.shell(), *event, payload_of(call.args), call.webview_label,
                                      [&](const Listener& l) { return !*label || l.webview == **label; });
  return Json();
}

constexpr ManifestPlugin::Command kCommands[] = {
    {"listen", &listen},
    {"unlisten", &unlisten},
    {"emit", &emit},
    {"emit_to", &emit_to},
};

}  // namespace

// Pages subscribe to these names through listen, so each must satisfy is_event_name. There is no
// default case, which lets a compiler warn when a new kind has no name.
std::string_view shell_event_name(WindowEvent::Kind kind) {
  switch (kind) {
    case WindowEvent::Kind::resized: return "virel://window-resized";
    case WindowEvent::Kind::moved: return "virel://window-moved";
    case WindowEvent::Kind::focused: return "virel://window-focused";
    case WindowEvent::Kind::blurred: return "virel://window-blurred";
    case WindowEvent::Kind::scale_changed: return "virel://window-scale-changed";
    case WindowEvent::Kind::theme_changed: return "virel://window-theme-changed";
    case WindowEvent::Kind::close_requested: return "virel://window-close-requested";
    case WindowEvent::Kind::opened: return "virel://window-opened";
    case WindowEvent::Kind::closed: return "virel://window-closed";
    case WindowEvent::Kind::drag_entered: return "virel://drag-enter";
    case WindowEvent::Kind::drag_over: return "virel://drag-over";
    case WindowEvent::Kind::drag_dropped: return "virel://drag-drop";
    case WindowEvent::Kind::drag_left: return "virel://drag-leave";
  }
  // Reached only by a value outside the cases above; listen refuses an empty name.
  return "";
}

std::span<const ManifestPlugin::Command> event_plugin_commands() { return kCommands; }
std::unique_ptr<PluginState> make_event_state(const SharedState& shared) { return std::make_unique<EventState>(shared); }

}  // namespace virel
