#include "core/bridge/plugin.h"

#include <string>

namespace virel {
namespace {

// "allow-" + the command name with "_" written as "-": every manifest command has this permission.
std::string allow_permission(std::string_view command) {
  std::string identifier = "allow-";
  for (char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

}  // namespace

ManifestPlugin::ManifestPlugin(std::string_view name, const AccessRules& rules, std::span<const Command> commands)
    : name_(name), manifest_(find_manifest(rules.manifests, "core:" + std::string(name))), commands_(commands) {}

bool ManifestPlugin::manifest_lists(std::string_view command) const {
  if (manifest_ == nullptr) return false;
  const Permission* permission = find_permission(*manifest_, allow_permission(command));
  if (permission == nullptr) return false;
  for (std::string_view allowed : permission->allowed_commands) {
    if (allowed == command) return true;
  }
  return false;
}

std::optional<Result<Json>> ManifestPlugin::invoke(std::string_view command, const Invocation& call) {
  for (const Command& known : commands_) {
    if (known.name == command) return known.handler(call);
  }
  if (manifest_lists(command)) {
    return Result<Json>(Error{"plugin:" + std::string(name_) + "|" + std::string(command) +
                              " is not available in this client yet"});
  }
  return std::nullopt;
}

Result<Json> run_command(const GateDecision& decision, const Json& args, std::span<Plugin* const> plugins,
                         const CallSite& site) {
  if (const auto* refusal = std::get_if<Refusal>(&decision)) return Error{refusal->message};
  if (const auto* application = std::get_if<ApplicationCall>(&decision)) return Error{application->not_found_message()};
  const auto& call = std::get<PluginCall>(decision);
  for (Plugin* plugin : plugins) {
    if (plugin->name() != call.plugin) continue;
    const Invocation invocation{args, call.grants, site.app, site.window, site.webview_label};
    if (std::optional<Result<Json>> reply = plugin->invoke(call.command, invocation)) return std::move(*reply);
    break;
  }
  return Error{call.not_found_message()};
}

}  // namespace virel
