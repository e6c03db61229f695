// A built-in plugin: a named group of host commands that pages call as "plugin:<name>|<command>".
//
// The gate has already admitted the call when a plugin sees it; the plugin receives the grants that
// admitted it (the scopes a command may honour live there). What a plugin does with a command it
// carries is its own; a command it does not know ends in "Command <command> not found".
//
//   std::optional<Result<Json>> reply = plugin.invoke("title", call);
//   if (!reply) fail(not_found);  else if (!*reply) fail(reply->error().message);  else answer(reply->value());
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/access/access_authority.h"
#include "core/window/app.h"
#include "core/access/gate.h"
#include "core/base/json.h"
#include "core/base/result.h"

namespace virel {

// One admitted call, on the main thread.
struct Invocation {
  const Json& args;
  const AdmittingGrants& grants;
  App& app;
  Window& window;                  // the window that holds the calling web view
  std::string_view webview_label;  // the calling web view
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // The command's result, or the error that fails the call; nothing when the plugin has no such command.
  virtual std::optional<Result<Json>> invoke(std::string_view command, const Invocation& call) = 0;
};

// A plugin whose commands are those of its permission manifest ("core:<name>"). It carries out the
// commands it has a handler for; every other command of its manifest fails with an error naming
// it, so that a granted command is never mistaken for a success.
class ManifestPlugin : public Plugin {
 public:
  using Handler = Result<Json> (*)(const Invocation& call);
  struct Command {
    std::string_view name;
    Handler handler;
  };

  ManifestPlugin(std::string_view name, const AccessRules& rules, std::span<const Command> commands);
  std::string_view name() const override { return name_; }
  std::optional<Result<Json>> invoke(std::string_view command, const Invocation& call) override;

 private:
  bool manifest_lists(std::string_view command) const;

  std::string_view name_;
  const PermissionManifest* manifest_;  // null when the rules carry no manifest of this name
  std::span<const Command> commands_;
};

// Where a call comes from.
struct CallSite {
  App& app;
  Window& window;
  std::string_view webview_label;
};

// Runs what the gate decided: a refusal fails with its text; a plugin call goes to the running
// plugin of that name, with the admitting grants; an application call goes to the application's
// command handler, and this application registers none, so it is not found.
Result<Json> run_command(const GateDecision& decision, const Json& args, std::span<Plugin* const> plugins,
                         const CallSite& site);

}  // namespace virel
