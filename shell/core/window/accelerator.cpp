/*
 * Turns shortcut text into an Accelerator, or into an error that quotes the text. The parser walks
 * from plus to plus: each part before a plus must be a modifier, and what follows the last one is
 * the key, which canonical_key brings to a single spelling. Case is ignored, and repeating a
 * modifier changes nothing.
 */
#include "core/window/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace virel {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

constexpr std::array<std::string_view, 17> kNamedKeys = {
    "Enter", "Escape", "Space", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
    "PageUp", "PageDown", "Up", "Down", "Left", "Right", "Plus", "Minus"};

// The key's canonical spelling, or empty when it is none of ours.
std::string canonical_key(std::string_view key) {
  // One letter or digit becomes upper case, so "q" and "Q" compare equal afterwards; "f" alone is
  // the letter, not a function key.
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
  }
  const std::string low = lower(key);
  if (low == "esc") return "Escape";
  if (low == "return") return "Enter";
  for (std::string_view named : kNamedKeys) {
    if (lower(named) == low) return std::string(named);
  }
  // "f5" becomes "F5", while "f25" is out of range and "f05" is refused for its leading zero. At
  // most two digits reach std::stoi, so it cannot overflow.
  if (low.size() >= 2 && low.size() <= 3 && low[0] == 'f' &&
      std::all_of(low.begin() + 1, low.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int number = std::stoi(low.substr(1));
    if (number >= 1 && number <= 24 && low[1] != '0') return "F" + std::to_string(number);
  }
  return {};
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  const std::string quoted = "the accelerator " + std::string(text);
  if (text.empty() || text.size() > 64) return Error{quoted + " must be 1 to 64 characters"};
  Accelerator accelerator;
  std::size_t at = 0;
  while (true) {
    const std::size_t plus = text.find('+', at);
    const std::string_view part = text.substr(at, plus == std::string_view::npos ? std::string_view::npos : plus - at);
    if (plus == std::string_view::npos) {
      // "Ctrl+" ends here: its modifier is accepted, then nothing follows the plus.
      if (part.empty()) return Error{quoted + " names no key"};
      accelerator.key = canonical_key(part);
      if (accelerator.key.empty()) return Error{quoted + " names an unknown key: " + std::string(part)};
      return accelerator;
    }
    const std::string modifier = lower(part);
    // CmdOrCtrl sets control, whereas a plain Cmd or Meta sets super below.
    if (modifier == "cmdorctrl" || modifier == "commandorcontrol" || modifier == "ctrl" || modifier == "control") {
      accelerator.control = true;
    } else if (modifier == "shift") {
      accelerator.shift = true;
    } else if (modifier == "alt" || modifier == "option") {
      accelerator.alt = true;
    } else if (modifier == "super" || modifier == "meta" || modifier == "cmd" || modifier == "command") {
      accelerator.super = true;
    } else if (plus + 1 == text.size()) {
      // An unknown part before a final plus, as in "Ctrl++" or "Q+", is reported as a missing key
      // rather than as a bad modifier.
      return Error{quoted + " names no key"};
    } else {
      return Error{quoted + " has an unknown modifier: " + std::string(part)};
    }
    at = plus + 1;
  }
}

}  // namespace virel
