/*
 * Finds the window that a command is about and builds the JSON objects that describe places, sizes
 * and monitors.
 */
#include "plugins/window_json.h"

#include "plugins/arguments.h"

namespace virel {

Result<ShellWindow*> target_window(const Invocation& call) {
  auto label = optional_string_field(call.args, "label");
  if (!label) return label.error();
  // A malformed `label` has already returned its error; an absent one is an empty optional here
  // and means the caller's own window.
  if (!*label) return &call.window;
  ShellWindow* window = call.window.shell().find_shell_window(**label);
  if (window == nullptr) return Error{"argument label names no window of this application"};
  return window;
}

Result<WindowState> target_state(const Invocation& call) {
  auto window = target_window(call);
  if (!window) return window.error();
  // A window may still be found by its label when its native window is gone, and then there is no
  // state to read.
  if ((*window)->native() == nullptr) return Error{"window " + std::string((*window)->label()) + " is gone"};
  return (*window)->native()->state();
}

Json position_json(const Rect& rect, double scale) {
  return Json::Object{{"x", Json(rect.x)}, {"y", Json(rect.y)}, {"scaleFactor", Json(scale)}};
}

Json size_json(const Rect& rect, double scale) {
  return Json::Object{{"width", Json(rect.width)}, {"height", Json(rect.height)}, {"scaleFactor", Json(scale)}};
}

Json monitor_json(const MonitorState& monitor) {
  auto area = [](const Rect& r) {
    return Json::Object{{"position", Json::Object{{"x", Json(r.x)}, {"y", Json(r.y)}}},
                        {"size", Json::Object{{"width", Json(r.width)}, {"height", Json(r.height)}}}};
  };
  Json::Object json = area(monitor.bounds);
  // Put in front, so the keys come out as name, position, size, workArea, scaleFactor.
  json.insert(json.begin(), {"name", Json(monitor.name)});
  json.push_back({"workArea", Json(area(monitor.work_area))});
  json.push_back({"scaleFactor", Json(monitor.scale)});
  return json;
}

}  // namespace virel
