/*
 * Writes menu texts and shortcuts in the form Windows menus expect. win32_menu_label rewrites the
 * text one character at a time and then adds the result of accelerator_label after a tab.
 */
#include "core/window/menu_label.h"

#include <utility>

namespace virel {

std::string accelerator_label(const Accelerator& accelerator) {
  // Windows's short names where it has them; the others as the accelerator names them.
  static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
      {"Escape", "Esc"}, {"Delete", "Del"}, {"Insert", "Ins"}, {"PageUp", "PgUp"}, {"PageDown", "PgDn"}};
  std::string label;
  if (accelerator.control) label += "Ctrl+";
  if (accelerator.alt) label += "Alt+";
  if (accelerator.shift) label += "Shift+";
  if (accelerator.super) label += "Win+";
  std::string_view key = accelerator.key;
  // No early exit is needed, because none of the short names is itself a name in the table.
  for (const auto& [name, shown] : kShort) {
    if (name == key) key = shown;
  }
  return label.append(key);
}

std::string win32_menu_label(std::string_view text, const std::optional<Accelerator>& accelerator) {
  std::string label;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Checked ahead of the mnemonic case, so "a__b" gives "a_b" and the second underscore is
    // skipped. An underscore that ends the text has nothing to mark and stays as it is.
    const bool escaped_underscore = c == '_' && i + 1 < text.size() && text[i + 1] == '_';
    if (escaped_underscore) {
      label += '_';
      ++i;
    } else if (c == '_' && i + 1 < text.size()) {
      label += '&';  // the mnemonic character follows on the next turn
    } else if (c == '&') {
      label += "&&";
    } else {
      label += c == '\t' ? ' ' : c;
    }
  }
  // This tab is added after the loop, which has turned the text's own tabs into spaces, so it is
  // the only one in the label.
  if (accelerator) label += "\t" + accelerator_label(*accelerator);
  return label;
}

}  // namespace virel
