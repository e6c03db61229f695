// The menu plugin: menus and their items as resources of the page, shown natively as a window's
// menu bar or as a popup. A click on an item reaches the pages that listen for
// "virel://menu-clicked" (event plugin) as {id, rid}; a popup answers with the clicked item's id.
//
// What a page asks costs a bounded amount of the main thread: a change of one item changes that
// item of a bar in place (only adding or removing items builds the bar anew), and each window shows
// one popup at a time, with at most kWaitingPopups more waiting their turn; more are refused.
#include <algorithm>
#include <array>
#include <deque>
#include <map>

#include "core/base/text.h"
#include "core/window/monitor_lookup.h"
#include "core/window/shell.h"
#include "plugins/arguments.h"
#include "plugins/builtin_plugins.h"
#include "plugins/image_resource.h"
#include "plugins/page_events.h"
#include "plugins/window_json.h"

namespace virel {
namespace {

constexpr std::string_view kMenuClicked = "virel://menu-clicked";
constexpr std::size_t kMaxTextBytes = 1024;
constexpr std::size_t kMaxItems = 4096;  // in one menu
constexpr int kMaxDepth = 16;            // levels of submenus below a menu
constexpr std::size_t kWaitingPopups = 4;  // per window, behind the one it shows

enum class NodeKind { menu, submenu, item, check, icon, separator };

struct KindName {
  std::string_view name;
  NodeKind kind;
};
constexpr KindName kKinds[] = {{"menu", NodeKind::menu},   {"submenu", NodeKind::submenu},
                               {"item", NodeKind::item},   {"check", NodeKind::check},
                               {"icon", NodeKind::icon},   {"separator", NodeKind::separator}};

std::string_view kind_name(NodeKind kind) {
  for (const KindName& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "";
}

// A menu, a submenu or an item. Menus form trees: an item sits in one menu at a time, so that
// walking a menu stays within the nodes the page made and the nesting stays within kMaxDepth.
class MenuNode final : public Resource {
 public:
  std::string_view kind() const override { return "menu item"; }
  bool has_items() const { return node_kind == NodeKind::menu || node_kind == NodeKind::submenu; }

  NodeKind node_kind = NodeKind::item;
  std::uint64_t rid = 0;
  std::string id;  // the page's name for it, reported on a click
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::shared_ptr<const Image> icon;  // the image's menu version, shared with the image resource
  std::vector<std::shared_ptr<MenuNode>> items;
  std::weak_ptr<MenuNode> parent;  // the menu that holds it; gone with that menu
  // What the shell itself does on a click: an item of create_default's menu only ("Close" or an
  // editing command), never one a page names.
  std::string predefined;
};
using NodePtr = std::shared_ptr<MenuNode>;

// A popup asked for while its window shows another.
struct WaitingPopup {
  std::string webview;  // the page that asked
  NodePtr menu;
  std::optional<std::array<std::int64_t, 2>> at;  // as asked, in the content area
  CommandReply reply;
};

class MenuState final : public PluginState {
 public:
  explicit MenuState(SharedState shared) : shared(std::move(shared)) {}
  void page_gone(std::string_view webview) override {
    std::erase_if(bars, [&](const auto& bar) { return bar.second.webview == webview; });
    // Its popups that wait are over: they answer as a popup closed without a choice.
    for (auto& [label, popups] : this->popups) {
      std::vector<CommandReply> over;
      std::erase_if(popups.waiting, [&](WaitingPopup& waiting) {
        if (waiting.webview != webview) return false;
        over.push_back(std::move(waiting.reply));
        return true;
      });
      for (CommandReply& reply : over) reply(Json());
    }
  }

  struct Bar {
    std::string webview;  // whose menu it is
    NodePtr menu;
  };
  struct WindowPopups {
    bool open = false;  // one shows now
    std::deque<WaitingPopup> waiting;
  };
  SharedState shared;
  const PluginPlatform* platform = nullptr;  // the calls', for the monitors a popup opens on
  std::map<std::string, Bar, std::less<>> bars;             // by window label: the menu shown as its menu bar
  std::map<std::string, WindowPopups, std::less<>> popups;  // by window label
};

MenuEntry::Kind entry_kind(NodeKind kind) {
  switch (kind) {
    case NodeKind::check: return MenuEntry::Kind::check;
    case NodeKind::icon: return MenuEntry::Kind::icon;
    case NodeKind::separator: return MenuEntry::Kind::separator;
    case NodeKind::menu:
    case NodeKind::submenu: return MenuEntry::Kind::submenu;
    case NodeKind::item: return MenuEntry::Kind::item;
  }
  return MenuEntry::Kind::item;
}

// The node alone, without the items below it.
MenuEntry entry_of(const MenuNode& node) {
  MenuEntry entry;
  entry.id = node.rid;
  entry.kind = entry_kind(node.node_kind);
  entry.text = node.text;
  entry.accelerator = node.accelerator;
  entry.enabled = node.enabled;
  entry.checked = node.checked;
  entry.icon = node.icon;
  entry.editing = !node.predefined.empty() && node.predefined != "Close";
  return entry;
}

std::vector<MenuEntry> entries_of(const MenuNode& menu) {
  std::vector<MenuEntry> entries;
  for (const NodePtr& node : menu.items) {
    MenuEntry entry = entry_of(*node);
    if (node->has_items()) entry.items = entries_of(*node);
    entries.push_back(std::move(entry));
  }
  return entries;
}

MenuModel model_of(const MenuNode& menu) { return MenuModel{entries_of(menu)}; }

// Whether `menu` is `node` or holds it at any depth, by the parents of `node`.
bool contains(const MenuNode& menu, const MenuNode& node) {
  for (NodePtr above = node.parent.lock(); above; above = above->parent.lock()) {
    if (above.get() == &menu) return true;
  }
  return &menu == &node;
}

int depth_of(const MenuNode& node) {
  int depth = 0;
  for (NodePtr above = node.parent.lock(); above; above = above->parent.lock()) ++depth;
  return depth;
}

// The levels of submenus below `node`; the trees keep it within kMaxDepth.
int height_of(const MenuNode& node) {
  int height = 0;
  for (const NodePtr& item : node.items) height = std::max(height, 1 + height_of(*item));
  return height;
}

void adopt(const NodePtr& menu, const std::vector<NodePtr>& items) {
  for (const NodePtr& item : items) item->parent = menu;
}

const MenuNode* find_by_id(const MenuNode& menu, std::string_view id) {
  for (const NodePtr& item : menu.items) {
    if (item->id == id) return item.get();
    if (const MenuNode* below = find_by_id(*item, id)) return below;
  }
  return nullptr;
}

Json node_json(const MenuNode& node) {
  return Json::Object{{"rid", Json(node.rid)}, {"id", Json(node.id)}, {"kind", Json(kind_name(node.node_kind))}};
}

Result<NodePtr> node_field(const Invocation& call, std::string_view field) {
  auto rid = id_field(call.args, field);
  if (!rid) return rid.error();
  return call.state_as<MenuState>().shared->resources.get<MenuNode>(call.webview_label, *rid, field, "menu or menu item");
}

Result<NodePtr> menu_field(const Invocation& call, std::string_view field) {
  auto node = node_field(call, field);
  if (!node) return node.error();
  if (!(*node)->has_items()) return Error{"argument " + std::string(field) + " names an item, not a menu"};
  return node;
}

Result<std::string> text_argument(const Json& args, std::string_view field) {
  auto text = string_field(args, field);
  if (!text) return text.error();
  if (text->size() > kMaxTextBytes) return Error{"argument " + std::string(field) + " is longer than 1024 bytes"};
  return text;
}

// The icon an item shows: the image's small version, which every item that shows it shares.
Result<std::shared_ptr<const Image>> icon_argument(const Invocation& call) {
  const Json* icon = call.args.find("icon");
  if (icon == nullptr || icon->is_null()) return std::shared_ptr<const Image>();
  auto rid = id_field(call.args, "icon");
  if (!rid) return rid.error();
  SharedPluginState& shared = *call.state_as<MenuState>().shared;
  auto image = shared.resources.get<ImageResource>(call.webview_label, *rid, "icon", "image");
  if (!image) return image.error();
  return (*image)->menu_icon(shared.images, call.webview_label);
}

// A click on an item of a menu of `webview`: a check item flips, and the page hears of it.
void clicked(Shell& shell, MenuState& state, const std::string& webview, std::uint64_t rid) {
  const NodePtr node = std::dynamic_pointer_cast<MenuNode>(state.shared->resources.find(webview, rid));
  if (!node) return;  // freed meanwhile
  if (node->node_kind == NodeKind::check) node->checked = !node->checked;
  if (!node->predefined.empty()) {
    ShellWindow* window = shell.find_shell_window(webview);
    NativeWindow* native = window != nullptr ? window->native() : nullptr;
    if (native != nullptr && node->predefined == "Close") {
      native->close();
      return;
    }
    if (native != nullptr) native->run_editing_command(node->predefined);
  }
  deliver_page_event(shell, state.shared->page_listeners, kMenuClicked,
                     Json::Object{{"id", Json(node->id)}, {"rid", Json(rid)}}, webview,
                     [&](const Listener& l) { return l.webview == webview; });
}

Result<void> show_bar(Shell& shell, MenuState& state, ShellWindow& window, const std::string& webview,
                      const NodePtr& menu) {
  if (window.native() == nullptr) return Error{"window " + std::string(window.label()) + " is gone"};
  MenuState* plugin = &state;
  Shell* owner = &shell;
  auto shown = window.native()->set_menu_bar(model_of(*menu), [owner, plugin, webview](std::optional<std::uint64_t> rid) {
    if (rid) clicked(*owner, *plugin, webview, *rid);
  });
  if (!shown) return shown;
  state.bars[std::string(window.label())] = {webview, menu};
  return {};
}

// Menu bars show a copy of their menu: after items were added or removed, every bar that shows the
// menu is built anew.
Result<CommandValue> items_changed(const Invocation& call, const MenuNode& menu) {
  auto& state = call.state_as<MenuState>();
  Shell& shell = call.window.shell();
  for (auto& [label, bar] : std::map(state.bars)) {
    if (!contains(*bar.menu, menu)) continue;
    if (ShellWindow* window = shell.find_shell_window(label)) {
      if (auto shown = show_bar(shell, state, *window, bar.webview, bar.menu); !shown) return shown.error();
    }
  }
  return Json();
}

// After a change of the node itself, every bar that shows it changes that one item in place.
Result<CommandValue> node_changed(const Invocation& call, const MenuNode& node) {
  auto& state = call.state_as<MenuState>();
  Shell& shell = call.window.shell();
  const MenuEntry entry = entry_of(node);
  for (auto& [label, bar] : std::map(state.bars)) {
    if (bar.menu.get() == &node || !contains(*bar.menu, node)) continue;  // a bar shows its menu's items
    ShellWindow* window = shell.find_shell_window(label);
    if (window == nullptr || window->native() == nullptr) continue;
    if (window->native()->update_menu_item(entry)) continue;
    // A bar that does not hold the item (an earlier build of it failed half-way) is built again.
    if (auto shown = show_bar(shell, state, *window, bar.webview, bar.menu); !shown) return shown.error();
  }
  return Json();
}

Result<NodePtr> make_node(const Invocation& call, NodeKind kind, const Json& options) {
  auto node = std::make_shared<MenuNode>();
  node->node_kind = kind;
  auto id = optional_string_field(options, "id");
  if (!id) return id.error();
  if (*id && (**id).size() > kMaxTextBytes) return Error{"argument id is longer than 1024 bytes"};
  auto text = optional_string_field(options, "text");
  if (!text) return text.error();
  if (*text && text->value().size() > kMaxTextBytes) return Error{"argument text is longer than 1024 bytes"};
  node->text = text->value_or("");
  auto enabled = optional_bool_field(options, "enabled");
  if (!enabled) return enabled.error();
  node->enabled = enabled->value_or(true);
  auto checked = optional_bool_field(options, "checked");
  if (!checked) return checked.error();
  node->checked = checked->value_or(false);
  auto accelerator = optional_string_field(options, "accelerator");
  if (!accelerator) return accelerator.error();
  if (*accelerator) {
    auto parsed = parse_accelerator(**accelerator);
    if (!parsed) return Error{"argument accelerator: " + parsed.error().message};
    node->accelerator = *parsed;
  }
  if (kind == NodeKind::icon) {
    auto icon = icon_argument(call);
    if (!icon) return icon.error();
    node->icon = std::move(*icon);
  }
  const std::uint64_t rid = call.state_as<MenuState>().shared->resources.add(call.webview_label, node);
  if (rid == 0) return Error{"this page holds too many resources"};
  node->rid = rid;
  node->id = id->value_or("item-" + std::to_string(rid));
  return node;
}

Result<std::vector<NodePtr>> items_field(const Invocation& call, const MenuNode& menu) {
  const int depth = depth_of(menu);
  auto items = any_field(call.args, "items");
  if (!items) return items.error();
  const Json::Array* array = (*items)->as_array();
  if (array == nullptr) return Error{"argument items must be an array of resource ids"};
  if (menu.items.size() + array->size() > kMaxItems) return Error{"argument items: a menu holds at most 4096 items"};
  std::vector<NodePtr> nodes;
  auto& resources = call.state_as<MenuState>().shared->resources;
  for (std::size_t i = 0; i < array->size(); ++i) {
    const std::string field = "items[" + std::to_string(i) + "]";
    auto rid = id_field(Json::Object{{field, (*array)[i]}}, field);
    if (!rid) return rid.error();
    auto node = resources.get<MenuNode>(call.webview_label, *rid, field, "menu item");
    if (!node) return node.error();
    if ((*node)->node_kind == NodeKind::menu) return Error{"argument " + field + " is a menu: only items and submenus go into one"};
    if (contains(**node, menu)) return Error{"argument " + field + " would hold the menu inside itself"};
    if ((*node)->parent.lock() || std::find(nodes.begin(), nodes.end(), *node) != nodes.end()) {
      return Error{"argument " + field + " is in a menu already: remove it first"};
    }
    if (depth + 1 + height_of(**node) > kMaxDepth) {
      return Error{"argument " + field + " would nest menus deeper than " + std::to_string(kMaxDepth) + " levels"};
    }
    nodes.push_back(*node);
  }
  return nodes;
}

Result<CommandValue> new_menu(const Invocation& call) {
  auto kind_text = string_field(call.args, "kind");
  if (!kind_text) return kind_text.error();
  const KindName* kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& k) { return k.name == *kind_text; });
  if (kind == std::end(kKinds)) return Error{"argument kind must be menu, submenu, item, check, icon or separator"};
  const Json* options = call.args.find("options");
  const Json empty = Json::Object{};
  if (options != nullptr && !options->is_null() && options->as_object() == nullptr) return Error{"argument options must be an object"};
  const Json& given = options != nullptr && options->as_object() != nullptr ? *options : empty;
  // Icon items take their icon from `options.icon`; the reader expects it among the arguments.
  const Invocation with_options{given,       call.bytes,         call.grants,   call.app,
                                call.window, call.webview_label, call.platform, call.state};
  auto node = make_node(with_options, kind->kind, given);
  if (!node) return node.error();
  if ((*node)->has_items() && given.find("items") != nullptr) {
    auto items = items_field(with_options, **node);
    if (!items) {
      call.state_as<MenuState>().shared->resources.remove(call.webview_label, (*node)->rid);
      return items.error();
    }
    adopt(*node, *items);
    (*node)->items = std::move(*items);
  }
  return node_json(**node);
}

template <int where>  // 0: append, 1: prepend, 2: insert at `position`
Result<CommandValue> add_items(const Invocation& call) {
  auto menu = menu_field(call, "rid");
  if (!menu) return menu.error();
  auto items = items_field(call, **menu);
  if (!items) return items.error();
  std::size_t at = where == 1 ? 0 : (*menu)->items.size();
  if (where == 2) {
    auto position = integer_field(call.args, "position", 0, static_cast<std::int64_t>((*menu)->items.size()));
    if (!position) return position.error();
    at = static_cast<std::size_t>(*position);
  }
  adopt(*menu, *items);
  (*menu)->items.insert((*menu)->items.begin() + static_cast<std::ptrdiff_t>(at), items->begin(), items->end());
  return items_changed(call, **menu);
}

Result<CommandValue> remove(const Invocation& call) {
  auto menu = menu_field(call, "rid");
  if (!menu) return menu.error();
  auto item = node_field(call, "item");
  if (!item) return item.error();
  auto& items = (*menu)->items;
  const auto found = std::find(items.begin(), items.end(), *item);
  if (found == items.end()) return Error{"argument item is not in this menu"};
  (*found)->parent.reset();
  items.erase(found);
  return items_changed(call, **menu);
}

Result<CommandValue> remove_at(const Invocation& call) {
  auto menu = menu_field(call, "rid");
  if (!menu) return menu.error();
  auto& items = (*menu)->items;
  if (items.empty()) return Error{"argument rid names an empty menu"};
  auto position = integer_field(call.args, "position", 0, static_cast<std::int64_t>(items.size()) - 1);
  if (!position) return position.error();
  const NodePtr removed = items[static_cast<std::size_t>(*position)];
  removed->parent.reset();
  items.erase(items.begin() + *position);
  if (auto shown = items_changed(call, **menu); !shown) return shown;
  return node_json(*removed);
}

Result<CommandValue> items(const Invocation& call) {
  auto menu = menu_field(call, "rid");
  if (!menu) return menu.error();
  Json::Array all;
  for (const NodePtr& item : (*menu)->items) all.push_back(node_json(*item));
  return Json(std::move(all));
}

Result<CommandValue> get(const Invocation& call) {
  auto menu = menu_field(call, "rid");
  if (!menu) return menu.error();
  auto id = string_field(call.args, "id");
  if (!id) return id.error();
  const MenuNode* found = find_by_id(**menu, *id);
  return found != nullptr ? node_json(*found) : Json();
}

void show_next_popup(Shell& shell, MenuState& state, const std::string& label);

// Shows `popup` in the window `label`, which shows none now; the next one that waits follows when
// it closes. A position is kept in the content area and on the screen, so that a popup asked for
// far outside opens where the person sees it (and can leave it).
void show_popup(Shell& shell, MenuState& state, const std::string& label, WaitingPopup popup) {
  ShellWindow* window = shell.find_shell_window(label);
  NativeWindow* native = window != nullptr ? window->native() : nullptr;
  if (native == nullptr) {
    popup.reply(Error{"window " + label + " is gone"});
    return show_next_popup(shell, state, label);
  }
  MenuPosition at;
  if (popup.at) {
    const auto [x, y] = point_on_screen(state.platform->monitors(), native->state().inner, (*popup.at)[0], (*popup.at)[1]);
    at = {x, y};
  }
  state.popups[label].open = true;
  auto reply = std::make_shared<CommandReply>(std::move(popup.reply));
  const auto closed = [owner = &shell, plugin = &state, label, webview = popup.webview,
                       reply](std::optional<std::uint64_t> rid) {
    std::string id;
    if (rid) {
      if (auto node = std::dynamic_pointer_cast<MenuNode>(plugin->shared->resources.find(webview, *rid))) id = node->id;
      clicked(*owner, *plugin, webview, *rid);
    }
    (*reply)(rid && !id.empty() ? Json(id) : Json());
    plugin->popups[label].open = false;
    show_next_popup(*owner, *plugin, label);
  };
  if (auto shown = native->popup_menu(model_of(*popup.menu), at, closed); !shown) {
    (*reply)(shown.error());
    state.popups[label].open = false;
    show_next_popup(shell, state, label);
  }
}

void show_next_popup(Shell& shell, MenuState& state, const std::string& label) {
  const auto found = state.popups.find(label);
  if (found == state.popups.end() || found->second.open) return;
  if (found->second.waiting.empty()) {
    state.popups.erase(found);
    return;
  }
  WaitingPopup next = std::move(found->second.waiting.front());
  found->second.waiting.pop_front();
  show_popup(shell, state, label, std::move(next));
}

// Answers when the popup closes: the clicked item's id, or null.
void popup(const Invocation& call, CommandReply reply) {
  auto menu = menu_field(call, "rid");
  if (!menu) return reply(menu.error());
  auto window = target_window(call);
  if (!window) return reply(window.error());
  if ((*window)->native() == nullptr) return reply(Error{"window " + std::string((*window)->label()) + " is gone"});
  std::optional<std::array<std::int64_t, 2>> at;
  if (const Json* position = call.args.find("at"); position != nullptr && !position->is_null()) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    auto x = integer_field(*position, "x", 0, kLimit);
    if (!x) return reply(Error{"argument at.x: " + x.error().message});
    auto y = integer_field(*position, "y", 0, kLimit);
    if (!y) return reply(Error{"argument at.y: " + y.error().message});
    at = std::array<std::int64_t, 2>{*x, *y};
  }
  MenuState& state = call.state_as<MenuState>();
  state.platform = &call.platform;
  const std::string label((*window)->label());
  WaitingPopup asked{std::string(call.webview_label), *menu, at, std::move(reply)};
  MenuState::WindowPopups& popups = state.popups[label];
  if (!popups.open) return show_popup(call.window.shell(), state, label, std::move(asked));
  if (popups.waiting.size() >= kWaitingPopups) {
    return asked.reply(Error{"window " + label + " shows a popup menu and " + std::to_string(kWaitingPopups) +
                             " more wait for it: close it first"});
  }
  popups.waiting.push_back(std::move(asked));
}

// The usual menu of a GTK application: File with Close Window, and Edit with the editing commands
// of the page, which the shell carries out itself.
constexpr std::string_view kDefaultMenu[][2] = {
    {"Undo", "CmdOrCtrl+Z"}, {"Redo", "CmdOrCtrl+Shift+Z"}, {"", ""},           {"Cut", "CmdOrCtrl+X"},
    {"Copy", "CmdOrCtrl+C"}, {"Paste", "CmdOrCtrl+V"},      {"SelectAll", "CmdOrCtrl+A"},
};

Result<CommandValue> create_default(const Invocation& call) {
  const Json none = Json::Object{};
  auto menu = make_node(call, NodeKind::menu, none);
  if (!menu) return menu.error();
  auto file = make_node(call, NodeKind::submenu, Json::Object{{"id", "virel:file"}, {"text", "_File"}});
  auto close = make_node(call, NodeKind::item,
                         Json::Object{{"id", "virel:close"}, {"text", "_Close Window"}, {"accelerator", "CmdOrCtrl+W"}});
  auto edit = make_node(call, NodeKind::submenu, Json::Object{{"id", "virel:edit"}, {"text", "_Edit"}});
  if (!file || !close || !edit) return Error{"this page holds too many resources"};
  (*close)->predefined = "Close";
  (*close)->parent = *file;
  (*file)->items.push_back(*close);
  for (const auto& [name, accelerator] : kDefaultMenu) {
    auto item = name.empty() ? make_node(call, NodeKind::separator, none)
                             : make_node(call, NodeKind::item, Json::Object{{"id", "virel:" + std::string(name)},
                                                                            {"text", Json(name == "SelectAll" ? "Select _All" : "_" + std::string(name))},
                                                                            {"accelerator", Json(accelerator)}});
    if (!item) return item.error();
    (*item)->predefined = std::string(name);
    (*item)->parent = *edit;
    (*edit)->items.push_back(*item);
  }
  (*menu)->items = {*file, *edit};
  adopt(*menu, (*menu)->items);
  return node_json(**menu);
}

Result<CommandValue> set_as_window_menu(const Invocation& call) {
  auto menu = menu_field(call, "rid");
  if (!menu) return menu.error();
  auto window = target_window(call);
  if (!window) return window.error();
  auto shown = show_bar(call.window.shell(), call.state_as<MenuState>(), **window, std::string(call.webview_label), *menu);
  if (!shown) return shown.error();
  return Json();
}

// This platform has no menu of the application apart from its windows': it shows in every window.
Result<CommandValue> set_as_app_menu(const Invocation& call) {
  auto menu = menu_field(call, "rid");
  if (!menu) return menu.error();
  for (ShellWindow* window : call.window.shell().shell_windows()) {
    auto shown = show_bar(call.window.shell(), call.state_as<MenuState>(), *window, std::string(call.webview_label), *menu);
    if (!shown) return shown.error();
  }
  return Json();
}

// Menus that only macOS has: nothing to do here, and nothing failed.
Result<CommandValue> no_such_menu(const Invocation& call) {
  auto menu = menu_field(call, "rid");
  if (!menu) return menu.error();
  return Json();
}

Result<CommandValue> text(const Invocation& call) {
  auto node = node_field(call, "rid");
  if (!node) return node.error();
  return Json((*node)->text);
}

Result<CommandValue> set_text(const Invocation& call) {
  auto node = node_field(call, "rid");
  if (!node) return node.error();
  auto text = text_argument(call.args, "text");
  if (!text) return text.error();
  (*node)->text = std::move(*text);
  return node_changed(call, **node);
}

Result<CommandValue> is_enabled(const Invocation& call) {
  auto node = node_field(call, "rid");
  if (!node) return node.error();
  return Json((*node)->enabled);
}

Result<CommandValue> set_enabled(const Invocation& call) {
  auto node = node_field(call, "rid");
  if (!node) return node.error();
  auto enabled = bool_field(call.args, "enabled");
  if (!enabled) return enabled.error();
  (*node)->enabled = *enabled;
  return node_changed(call, **node);
}

Result<CommandValue> set_accelerator(const Invocation& call) {
  auto node = node_field(call, "rid");
  if (!node) return node.error();
  auto text = optional_string_field(call.args, "accelerator");
  if (!text) return text.error();
  if (!*text) {
    (*node)->accelerator.reset();
  } else {
    auto parsed = parse_accelerator(**text);
    if (!parsed) return Error{"argument accelerator: " + parsed.error().message};
    (*node)->accelerator = *parsed;
  }
  return node_changed(call, **node);
}

Result<NodePtr> check_field(const Invocation& call) {
  auto node = node_field(call, "rid");
  if (!node) return node.error();
  if ((*node)->node_kind != NodeKind::check) return Error{"argument rid names no check item"};
  return node;
}

Result<CommandValue> is_checked(const Invocation& call) {
  auto node = check_field(call);
  if (!node) return node.error();
  return Json((*node)->checked);
}

Result<CommandValue> set_checked(const Invocation& call) {
  auto node = check_field(call);
  if (!node) return node.error();
  auto checked = bool_field(call.args, "checked");
  if (!checked) return checked.error();
  (*node)->checked = *checked;
  return node_changed(call, **node);
}

Result<CommandValue> set_icon(const Invocation& call) {
  auto node = node_field(call, "rid");
  if (!node) return node.error();
  if ((*node)->node_kind != NodeKind::icon) return Error{"argument rid names no icon item"};
  auto icon = icon_argument(call);
  if (!icon) return icon.error();
  (*node)->icon = std::move(*icon);
  return node_changed(call, **node);
}

constexpr ManifestPlugin::Command kCommands[] = {
    {"new", &new_menu},
    {"append", &add_items<0>},
    {"prepend", &add_items<1>},
    {"insert", &add_items<2>},
    {"remove", &remove},
    {"remove_at", &remove_at},
    {"items", &items},
    {"get", &get},
    {"popup", nullptr, &popup},
    {"create_default", &create_default},
    {"set_as_app_menu", &set_as_app_menu},
    {"set_as_window_menu", &set_as_window_menu},
    {"text", &text},
    {"set_text", &set_text},
    {"is_enabled", &is_enabled},
    {"set_enabled", &set_enabled},
    {"set_accelerator", &set_accelerator},
    {"set_as_windows_menu_for_nsapp", &no_such_menu},
    {"set_as_help_menu_for_nsapp", &no_such_menu},
    {"is_checked", &is_checked},
    {"set_checked", &set_checked},
    {"set_icon", &set_icon},
};

}  // namespace

std::span<const ManifestPlugin::Command> menu_plugin_commands() { return kCommands; }
std::unique_ptr<PluginState> make_menu_state(const SharedState& shared) { return std::make_unique<MenuState>(shared); }

}  // namespace virel
