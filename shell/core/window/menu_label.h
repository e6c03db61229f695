// A menu item's label as Windows menus read it. The menu model writes a mnemonic as GTK does
// ("_File", "__" for one "_"); Windows marks it with "&" ("&&" for one "&") and shows the
// accelerator after a tab, in its own words.
//
//   win32_menu_label("_Save & close", accelerator)   == "&Save && close\tCtrl+Shift+S"
//   accelerator_label(*parse_accelerator("CmdOrCtrl+PageUp")) == "Ctrl+PgUp"
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/window/accelerator.h"

namespace virel {

// The modifiers in Windows's order (Ctrl, Alt, Shift, Win), then the key, joined by "+".
std::string accelerator_label(const Accelerator& accelerator);

// The text with its mnemonic as "&"; a tab of the text (which Windows would take for the start of
// the accelerator column) becomes a space.
std::string win32_menu_label(std::string_view text, const std::optional<Accelerator>& accelerator);

}  // namespace virel
