/*
 * Carries an admitted call to the plugin it names and turns the outcome into a reply.
 * run_command() finds the plugin by name and lends it the reply; ManifestPlugin searches its
 * handler table, then its manifest, and returns false with the reply unused when neither has the
 * command. run_command() then answers "not found" itself.
 */
#include "core/bridge/plugin.h"

#include <string>

#include "core/access/command_name.h"

namespace virel {

// The name and the command table are kept as views, so their storage must outlive the plugin; the
// state is owned.
ManifestPlugin::ManifestPlugin(std::string_view name, const AccessRules& rules, std::span<const Command> commands,
                               std::unique_ptr<PluginState> state)
    : name_(name),
      manifest_(find_manifest(rules.manifests, plugin_manifest_key(name))),
      commands_(commands),
      state_(std::move(state)) {}

void ManifestPlugin::window_event(ShellWindow& window, const WindowEvent& event) {
  if (state_) state_->window_event(window, event);
}

void ManifestPlugin::page_gone(std::string_view webview_label) {
  if (state_) state_->page_gone(webview_label);
}

bool ManifestPlugin::manifest_lists(std::string_view command) const {
  if (manifest_ == nullptr) return false;
  const Permission* permission = find_permission(*manifest_, permission_identifier(PermissionEffect::allow, command));
  if (permission == nullptr) return false;
  for (std::string_view allowed : permission->allowed_commands) {
    if (allowed == command) return true;
  }
  return false;
}

bool ManifestPlugin::invoke(std::string_view command, const Invocation& given, CommandReply& reply) {
  // A copy, so that the handler sees this plugin's state while the caller's invocation stays
  // unchanged.
  Invocation call = given;
  call.state = state_.get();
  for (const Command& known : commands_) {
    if (known.name != command) continue;
    // With both handlers set, the later one wins. It takes the reply over, so true must follow:
    // the caller may not answer again.
    if (known.later_handler != nullptr) {
      known.later_handler(call, std::move(reply));
    } else {
      reply(known.handler(call));
    }
    return true;
  }
  if (manifest_lists(command)) {
    reply(Error{plugin_command_name(name_, command) + " is not available in this client yet"});
    return true;
  }
  return false;
}

void run_command(const std::variant<PluginCall, ApplicationCall>& call, const Json& args,
                 std::span<const std::uint8_t> bytes, std::span<Plugin* const> plugins, const CallSite& site,
                 CommandReply reply) {
  if (const auto* application = std::get_if<ApplicationCall>(&call)) return reply(Error{application->not_found_message()});
  const auto& plugin_call = std::get<PluginCall>(call);
  for (Plugin* plugin : plugins) {
    if (plugin->name() != plugin_call.plugin) continue;
    const Invocation invocation{args, bytes, plugin_call.grants, site.app, site.window, site.webview_label,
                                 site.platform};
    if (plugin->invoke(plugin_call.command, invocation, reply)) return;
    // The first plugin of that name decides. It left the reply untouched, so the answer below can
    // still use it.
    break;
  }
  reply(Error{plugin_call.not_found_message()});
}

}  // namespace virel
