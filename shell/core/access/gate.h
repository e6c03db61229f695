// The command gate: what becomes of a command that a page sends, once the backend has classified
// the page's origin and checked its per-launch key.
//
// The access rules always decide plugin commands. Application commands are decided only for remote
// pages, or when the application publishes a manifest for its commands; a local page's application
// command goes to the application's handler unchecked.
//
//   GateDecision decision = decide(authority, "plugin:window|title", "main", "main", PageOrigin::local());
//   if (auto* refusal = std::get_if<Refusal>(&decision)) reject(refusal->message);
//   else if (auto* call = std::get_if<PluginCall>(&decision)) run(call->plugin, call->command, call->grants);
//   // a plugin without that command answers call->not_found_message(): "Command title not found"
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "core/access/access_authority.h"
#include "core/access/page_origin.h"

namespace virel {

// The call fails in the page with `message` and never runs.
struct Refusal {
  std::string message;  // "Command plugin:window|set_title not allowed by ACL"
};

struct PluginCall {
  std::string plugin;   // "window" of "plugin:window|title"
  std::string command;  // "title"
  AdmittingGrants grants;

  // What the call fails with when no running plugin bears the name or the plugin lacks the command.
  std::string not_found_message() const;
};

struct ApplicationCall {
  std::string command;  // the full name as sent

  std::string not_found_message() const;
};

using GateDecision = std::variant<Refusal, PluginCall, ApplicationCall>;

GateDecision decide(const AccessAuthority& authority, std::string_view command, std::string_view window_label,
                    std::string_view webview_label, const PageOrigin& origin);

// "Command {command} not allowed by ACL"
std::string not_allowed_message(std::string_view command);

}  // namespace virel
