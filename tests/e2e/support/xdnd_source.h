// A drag source that drops files on a window the way a file manager does: the XDND protocol
// (the XDND protocol of freedesktop.org) over the X server, with a text/uri-list.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace virel::e2e {

struct DropOutcome {
  bool entered = false;   // the window takes drops (XdndAware) and answered the position
  bool accepted = false;  // the window said it would take the drop there
  bool finished = false;  // it read the files and said it had finished
};

enum class DragEnd { drop, leave };

// Drags `uris` over `window` to (x, y) in the window's coordinates and drops them there, or, with
// DragEnd::leave, takes them away again.
DropOutcome drop_files(const std::string& display, unsigned long window, int x, int y,
                       const std::vector<std::string>& uris, std::chrono::milliseconds timeout,
                       DragEnd end = DragEnd::drop);

}  // namespace virel::e2e
