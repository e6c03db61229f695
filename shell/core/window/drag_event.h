// The window's file drag-and-drop events for the event channel, when the window record's
// dragDropEnabled turns the shell's handling on: files dragged into the window, moved over it,
// dropped, or taken away again. The engine's own handling goes on beside it, so the page's HTML5
// drop handlers still receive the files.
//
//   drag_event(DragPhase::dropped, {"/home/ada/作业.pdf"}, Position{120, 48}).payload.serialize()
//       == R"({"paths":["/home/ada/作业.pdf"],"position":{"x":120,"y":48}})"
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/bridge/plugin.h"
#include "core/startup/config_record.h"

namespace virel {

enum class DragPhase { entered, over, dropped, left };

// Paths are the local files of the drag (UTF-8); the position is in physical pixels of the content
// area. The leave event carries neither.
WindowEvent drag_event(DragPhase phase, const std::vector<std::string>& paths, Position at);

}  // namespace virel
