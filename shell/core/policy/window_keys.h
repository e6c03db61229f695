// The keys a window answers as a browser window does, before its page sees them, and the zoom
// steps of the keys and of Ctrl+wheel where the window record turns zoom hotkeys on.
//
//   key_action(KeyChord{Key::r, .ctrl = true}, false) == KeyAction::reload
//   key_action(KeyChord{Key::plus, .ctrl = true}, false) == std::nullopt   // zoom hotkeys off
//   zoom_after(1.0, KeyAction::zoom_in) == 1.1
#pragma once

#include <optional>

namespace virel {

// The keys the window knows, as the backend reads them (letters without regard to case; "plus" is
// both the = key and the keypad's +).
enum class Key { f5, r, p, f, left, right, plus, minus, zero, other };

struct KeyChord {
  Key key = Key::other;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

enum class KeyAction { reload, reload_ignoring_cache, print, find, back, forward, zoom_in, zoom_out, zoom_reset };

// What the chord does; nothing for the keys that are the page's.
std::optional<KeyAction> key_action(KeyChord chord, bool zoom_hotkeys);

// Ctrl+wheel: up zooms in, down zooms out; nothing without zoom hotkeys.
std::optional<KeyAction> wheel_action(bool ctrl, bool up, bool zoom_hotkeys);

// The zoom level after a zoom action: steps of 10 % between 30 % and 300 %, and back to 100 %.
double zoom_after(double level, KeyAction action);

}  // namespace virel
