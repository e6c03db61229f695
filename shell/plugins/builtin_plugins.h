// The window shell's built-in plugins, registered from one table in this order: path, event,
// window, webview, app, resources, image, menu. No tray plugin runs in this shell.
//
//   std::vector<std::unique_ptr<Plugin>> plugins = builtin_plugins(context.access.rules());
//
// Each plugin keeps its own state (listeners, ...); the resource table is one for the plugins that
// make and free resources (image, menu, resources), since a page frees any of them with one command,
// and so is the budget of the pixels they hold.
#pragma once

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/access/access_rules.h"
#include "core/bridge/plugin.h"
#include "plugins/image_budget.h"
#include "plugins/listener_table.h"
#include "plugins/resource_table.h"

namespace virel {

std::vector<std::unique_ptr<Plugin>> builtin_plugins(const AccessRules& rules);

// What several plugins share; one for the set of plugins that builtin_plugins() makes.
struct SharedPluginState {
  ResourceTable resources;
  ImageBudget images;            // the pixels each page holds, in its images and its menus' icons
  ListenerTable page_listeners;  // the event plugin's; other plugins deliver page events to them
};
using SharedState = std::shared_ptr<SharedPluginState>;

// One row of the table: a plugin's name, the handlers of its manifest commands, and the state it
// keeps, when it keeps one.
struct BuiltinPlugin {
  std::string_view name;
  std::span<const ManifestPlugin::Command> commands;
  std::unique_ptr<PluginState> (*make_state)(const SharedState& shared) = nullptr;
};
std::span<const BuiltinPlugin> builtin_plugin_table();

std::span<const ManifestPlugin::Command> path_plugin_commands();
std::span<const ManifestPlugin::Command> event_plugin_commands();
std::span<const ManifestPlugin::Command> window_plugin_commands();
std::span<const ManifestPlugin::Command> webview_plugin_commands();
std::span<const ManifestPlugin::Command> app_plugin_commands();
std::span<const ManifestPlugin::Command> resources_plugin_commands();
std::span<const ManifestPlugin::Command> image_plugin_commands();
std::span<const ManifestPlugin::Command> menu_plugin_commands();
std::unique_ptr<PluginState> make_event_state(const SharedState& shared);
std::unique_ptr<PluginState> make_app_state(const SharedState& shared);
std::unique_ptr<PluginState> make_resources_state(const SharedState& shared);
std::unique_ptr<PluginState> make_image_state(const SharedState& shared);
std::unique_ptr<PluginState> make_menu_state(const SharedState& shared);

// The event name under which pages hear a shell event of their window.
std::string_view shell_event_name(WindowEvent::Kind kind);

}  // namespace virel
