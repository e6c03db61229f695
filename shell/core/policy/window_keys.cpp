/*
 * Turns key chords and Ctrl+wheel turns into window actions, and computes the zoom level that a
 * zoom action leads to. The functions keep no state: the caller passes in the current level and
 * the zoom hotkey setting.
 */
#include "core/policy/window_keys.h"

#include <algorithm>
#include <cmath>

namespace virel {

std::optional<KeyAction> key_action(KeyChord chord, bool zoom_hotkeys) {
  const bool plain = !chord.ctrl && !chord.shift && !chord.alt;
  // Modifiers that must be up are tested too, so Ctrl+Alt+R matches nothing and falls through to
  // the nullopt at the end.
  const bool ctrl_only = chord.ctrl && !chord.shift && !chord.alt;
  switch (chord.key) {
    case Key::f5:
      if (plain) return KeyAction::reload;
      if (chord.ctrl && !chord.alt) return KeyAction::reload_ignoring_cache;  // Ctrl+F5 and Ctrl+Shift+F5
      break;
    case Key::r:
      if (ctrl_only) return KeyAction::reload;
      if (chord.ctrl && chord.shift && !chord.alt) return KeyAction::reload_ignoring_cache;
      break;
    case Key::p:
      if (ctrl_only) return KeyAction::print;
      break;
    case Key::f:
      if (ctrl_only) return KeyAction::find;
      break;
    case Key::left:
      if (chord.alt && !chord.ctrl && !chord.shift) return KeyAction::back;
      break;
    case Key::right:
      if (chord.alt && !chord.ctrl && !chord.shift) return KeyAction::forward;
      break;
    // The + of most layouts needs Shift: Ctrl+Shift+= is Ctrl++ too.
    case Key::plus:
      if (zoom_hotkeys && chord.ctrl && !chord.alt) return KeyAction::zoom_in;
      break;
    case Key::minus:
      // Unlike plus, Shift is not accepted here: Ctrl+Shift+minus gives no action.
      if (zoom_hotkeys && ctrl_only) return KeyAction::zoom_out;
      break;
    case Key::zero:
      if (zoom_hotkeys && ctrl_only) return KeyAction::zoom_reset;
      break;
    case Key::other:
      break;
  }
  return std::nullopt;
}

std::optional<KeyAction> wheel_action(bool ctrl, bool up, bool zoom_hotkeys) {
  if (!ctrl || !zoom_hotkeys) return std::nullopt;
  return up ? KeyAction::zoom_in : KeyAction::zoom_out;
}

double zoom_after(double level, KeyAction action) {
  constexpr double kStep = 0.1;
  constexpr double kLeast = 0.3;
  constexpr double kMost = 3.0;
  // Whole steps, so that in and out again come back to the same level.
  const double steps = std::round(level / kStep);
  switch (action) {
    // A level between steps is rounded first: 0.67 becomes 7 steps, so zooming in gives 0.8. At
    // 3.0 the 31st step is cut back to 3.0.
    case KeyAction::zoom_in: return std::min(kMost, (steps + 1) * kStep);
    case KeyAction::zoom_out: return std::max(kLeast, (steps - 1) * kStep);
    case KeyAction::zoom_reset: return 1.0;
    // Actions other than zoom leave the level exactly as it was, neither rounded nor limited.
    default: return level;
  }
}

}  // namespace virel
