// A menu item's keyboard shortcut, as pages write it ("CmdOrCtrl+Shift+Q", "Alt+F4", "F5"): zero
// or more modifiers and one key, joined by "+". Parsed once, when a page sets it, so that every
// backend receives the same checked value.
//
//   auto quit = parse_accelerator("CmdOrCtrl+Q");   // control, key "Q"
//   parse_accelerator("Ctrl+").error().message       // "the accelerator Ctrl+ names no key"
#pragma once

#include <string>
#include <string_view>

#include "core/base/result.h"

namespace virel {

struct Accelerator {
  bool control = false;  // also what CmdOrCtrl means off macOS
  bool shift = false;
  bool alt = false;
  bool super = false;
  // One of: "A".."Z", "0".."9", "F1".."F24", or a named key: Enter, Escape, Space, Tab, Backspace,
  // Delete, Insert, Home, End, PageUp, PageDown, Up, Down, Left, Right, Plus, Minus.
  std::string key;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace virel
