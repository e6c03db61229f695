/*
 * Turns a page's command into a refusal, a plugin call or an application call. The whole name is
 * resolved against the rules first, and the split then chooses the kind of call.
 */
#include "core/access/gate.h"

#include "core/access/command_name.h"

namespace virel {
namespace {

std::string not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

}  // namespace

std::string not_allowed_message(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string PluginCall::not_found_message() const { return not_found(command); }

std::string ApplicationCall::not_found_message() const { return not_found(command); }

GateDecision decide(const AccessAuthority& authority, std::string_view command, std::string_view window_label,
                    std::string_view webview_label, const PageOrigin& origin) {
  AdmittingGrants grants = authority.resolve(command, window_label, webview_label, origin);
  const bool app_manifest = authority.app_manifest();

  const std::optional<PluginCommandName> plugin = split_command_name(command);
  // With no manifest, a local "greet" leaves all three conditions false and passes with empty
  // grants; from a remote page it needs a grant.
  const bool rules_decide = plugin || !origin.is_local() || app_manifest;
  if (rules_decide && grants.empty()) return Refusal{not_allowed_message(command)};

  if (!plugin) return ApplicationCall{std::string(command)};
  // The names are copied because the split views point into the caller's string; the grants are
  // moved, so the emptiness test has to come earlier.
  return PluginCall{std::string(plugin->plugin), std::string(plugin->command), std::move(grants)};
}

}  // namespace virel
