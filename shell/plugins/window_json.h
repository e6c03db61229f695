// What the window and webview plugins share: the window a call targets, and the JSON forms of
// positions, sizes and monitors (physical pixels, the scale factor beside them).
#pragma once

#include "core/bridge/plugin.h"
#include "core/window/shell.h"

namespace virel {

// The window named by the optional argument `label`, else the calling page's window.
Result<ShellWindow*> target_window(const Invocation& call);
Result<WindowState> target_state(const Invocation& call);

Json position_json(const Rect& rect, double scale);  // {x, y, scaleFactor}
Json size_json(const Rect& rect, double scale);      // {width, height, scaleFactor}
Json monitor_json(const MonitorState& monitor);

}  // namespace virel
