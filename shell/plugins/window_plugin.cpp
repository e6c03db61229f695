// The window plugin: what the calling page's window (or a window named by `label`) is now, and
// the monitors, the cursor and the desktop theme. Positions and sizes are physical pixels, with
// the scale factor beside them.
#include "core/window/monitor_lookup.h"
#include "core/window/shell.h"
#include "plugins/arguments.h"
#include "plugins/builtin_plugins.h"
#include "plugins/window_json.h"

namespace virel {
namespace {

Result<CommandValue> title(const Invocation& call) {
  auto window = target_window(call);
  if (!window) return window.error();
  return Json((*window)->title());
}

Result<CommandValue> get_all_windows(const Invocation& call) {
  Json::Array labels;
  for (Window* window : call.app.windows()) labels.emplace_back(window->label());
  return CommandValue(Json(std::move(labels)));
}

// A command that answers from the target window's state.
template <Json (*answer)(const WindowState&)>
Result<CommandValue> from_state(const Invocation& call) {
  // One reading of the state serves the whole answer. The answering function is a template
  // argument, so each instance has the plain signature that kCommands stores.
  auto state = target_state(call);
  if (!state) return state.error();
  return answer(*state);
}

Json scale_factor(const WindowState& s) { return Json(s.scale); }
Json inner_position(const WindowState& s) { return position_json(s.inner, s.scale); }
Json outer_position(const WindowState& s) { return position_json(s.outer, s.scale); }
Json inner_size(const WindowState& s) { return size_json(s.inner, s.scale); }
Json outer_size(const WindowState& s) { return size_json(s.outer, s.scale); }
// The flag is a template argument as well: from_state<&flag_of<&WindowState::focused>> is a
// complete command without a function written for that flag.
template <bool WindowState::*flag>
Json flag_of(const WindowState& s) {
  return Json(s.*flag);
}

Result<CommandValue> current_monitor(const Invocation& call) {
  auto state = target_state(call);
  if (!state) return state.error();
  // Held in a local because monitor_of answers with a pointer, which is read after the call.
  const std::vector<MonitorState> monitors = call.platform.monitors();
  // The outer rectangle decides, frame included. No match is not an error: the page gets the
  // default Json.
  const MonitorState* monitor = monitor_of(monitors, state->outer);
  return monitor != nullptr ? monitor_json(*monitor) : Json();
}

Result<CommandValue> primary_monitor(const Invocation& call) {
  // The first monitor marked primary wins; when none is marked, the loop runs out and the default
  // Json is the answer.
  for (const MonitorState& monitor : call.platform.monitors()) {
    if (monitor.primary) return monitor_json(monitor);
  }
  return Json();
}

Result<CommandValue> available_monitors(const Invocation& call) {
  // With no monitors the answer is an empty array, not an error.
  Json::Array all;
  for (const MonitorState& monitor : call.platform.monitors()) all.push_back(monitor_json(monitor));
  return Json(std::move(all));
}

Result<CommandValue> monitor_from_point(const Invocation& call) {
  // Built from a 64-bit one, as 1 << 31 does not fit a 32-bit int. Both coordinates are held to
  // the range of -2147483648 to 2147483648. x is checked first, so a call with two bad values
  // hears about x.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  auto x = integer_field(call.args, "x", -kLimit, kLimit);
  if (!x) return x.error();
  auto y = integer_field(call.args, "y", -kLimit, kLimit);
  if (!y) return y.error();
  const std::vector<MonitorState> monitors = call.platform.monitors();
  const MonitorState* monitor = monitor_at(monitors, *x, *y);
  return monitor != nullptr ? monitor_json(*monitor) : Json();
}

Result<CommandValue> cursor_position(const Invocation& call) {
  // An unknown position is an error, since an answer of 0, 0 would look like a real point.
  const auto cursor = call.platform.cursor_position();
  if (!cursor) return Error{"the cursor position is not known on this display"};
  return Json::Object{{"x", Json((*cursor)[0])}, {"y", Json((*cursor)[1])}};
}

Result<CommandValue> theme(const Invocation& call) {
  // Whatever is not dark is reported as light, so the page gets one of two words.
  return Json(call.platform.theme() == Theme::dark ? "dark" : "light");
}

// This command and scene_identifier stay in the table so that a page calling them gets the reason
// as its error.
Result<CommandValue> activity_name(const Invocation&) {
  return Error{"plugin:window|activity_name: this platform has no activities"};
}
Result<CommandValue> scene_identifier(const Invocation&) {
  return Error{"plugin:window|scene_identifier: this platform has no scenes"};
}

Result<CommandValue> internal_toggle_maximize(const Invocation& call) {
  auto window = target_window(call);
  if (!window) return window.error();
  if ((*window)->native() == nullptr) return Error{"window " + std::string((*window)->label()) + " is gone"};
  // A window that may not be resized is not maximized either, as its title bar would not offer it.
  if ((*window)->native()->state().resizable) (*window)->native()->toggle_maximize();
  // The answer is the same whether or not the window was toggled, so a page has to ask
  // is_maximized to learn the outcome.
  return Json();
}

// The left column is what a call names, the right one the function that runs. A new flag of
// WindowState needs only a row here.
constexpr ManifestPlugin::Command kCommands[] = {
    {"get_all_windows", &get_all_windows},
    {"scale_factor", &from_state<&scale_factor>},
    {"inner_position", &from_state<&inner_position>},
    {"outer_position", &from_state<&outer_position>},
    {"inner_size", &from_state<&inner_size>},
    {"outer_size", &from_state<&outer_size>},
    {"is_fullscreen", &from_state<&flag_of<&WindowState::fullscreen>>},
    {"is_minimized", &from_state<&flag_of<&WindowState::minimized>>},
    {"is_maximized", &from_state<&flag_of<&WindowState::maximized>>},
    {"is_focused", &from_state<&flag_of<&WindowState::focused>>},
    {"is_decorated", &from_state<&flag_of<&WindowState::decorated>>},
    {"is_resizable", &from_state<&flag_of<&WindowState::resizable>>},
    {"is_maximizable", &from_state<&flag_of<&WindowState::maximizable>>},
    {"is_minimizable", &from_state<&flag_of<&WindowState::minimizable>>},
    {"is_closable", &from_state<&flag_of<&WindowState::closable>>},
    {"is_visible", &from_state<&flag_of<&WindowState::visible>>},
    {"is_enabled", &from_state<&flag_of<&WindowState::enabled>>},
    {"is_always_on_top", &from_state<&flag_of<&WindowState::always_on_top>>},
    {"title", &title},
    {"current_monitor", &current_monitor},
    {"primary_monitor", &primary_monitor},
    {"monitor_from_point", &monitor_from_point},
    {"available_monitors", &available_monitors},
    {"cursor_position", &cursor_position},
    {"theme", &theme},
    {"activity_name", &activity_name},
    {"scene_identifier", &scene_identifier},
    {"internal_toggle_maximize", &internal_toggle_maximize},
};

}  // namespace

// A span owns nothing: it stays valid because kCommands has static storage.
std::span<const ManifestPlugin::Command> window_plugin_commands() { return kCommands; }

}  // namespace virel
