// A menu as the backend builds it natively: a tree of entries, each carrying the resource id by
// which a click is reported back. The menu plugin keeps the live menus; this is a snapshot of one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/icon/image.h"
#include "core/window/accelerator.h"

namespace virel {

struct MenuEntry {
  enum class Kind { item, check, icon, separator, submenu };
  std::uint64_t id = 0;  // the resource id, reported on a click
  Kind kind = Kind::item;
  std::string text;         // UTF-8; may hold an "_" mnemonic as the platform reads it
  std::optional<Accelerator> accelerator;
  bool enabled = true;
  bool checked = false;
  // Shared with the page's image, never copied per item: the menu plugin keeps one small version
  // of an image for every item that shows it.
  std::shared_ptr<const Image> icon;
  // One of the page's editing commands of the default menu (cut, copy, paste, ...), which the web
  // engine also carries out on its own keys.
  bool editing = false;
  std::vector<MenuEntry> items;  // of a submenu
};

struct MenuModel {
  std::vector<MenuEntry> items;
};

}  // namespace virel
