/*
 * Builds the event for one step of a file drag, with the paths and position as JSON for every
 * phase except leaving.
 */
#include "core/window/drag_event.h"

namespace virel {

WindowEvent drag_event(DragPhase phase, const std::vector<std::string>& paths, Position at) {
  switch (phase) {
    // Returns before paths and at are read, so a caller may pass anything for them here; the
    // payload is an empty object.
    case DragPhase::left: return {WindowEvent::Kind::drag_left, Json::Object{}};
    case DragPhase::entered:
    case DragPhase::over:
    case DragPhase::dropped: break;
  }
  const WindowEvent::Kind kind = phase == DragPhase::entered ? WindowEvent::Kind::drag_entered
                                 : phase == DragPhase::over  ? WindowEvent::Kind::drag_over
                                                             : WindowEvent::Kind::drag_dropped;
  Json::Array files;
  for (const std::string& path : paths) files.emplace_back(path);
  return {kind, Json::Object{{"paths", std::move(files)}, {"position", Json::Object{{"x", at.x}, {"y", at.y}}}}};
}

}  // namespace virel
