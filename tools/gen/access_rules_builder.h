// Building access rules from their sources: permission manifests and capabilities.
//
// The build tool (tools/gen) resolves the application's capabilities with this code and emits the
// result as constant data; tests use it to build small rule sets at run time. Both get the same
// views (access_rules.h), held here by OwnedAccessRules.
//
// Resolving a capability: each permission it names, and each member of a set it reaches, in stored
// order, is looked up by the naming rule of permission sets ("core:default" is the default set of
// manifest "core"). Every command that a reached permission allows gets a grant under
// "plugin:<plugin>|<command>", with the capability's origin contexts and label patterns; denied
// commands go to the deny table alike. Identical grants of one command are merged.
//
//   AccessRulesBuilder builder;
//   builder.add_manifest(plugin_manifest("window", std::vector<std::string>{"title"}, {}));
//   builder.add_capability({.identifier = "main", .window_labels = {"main"},
//                           .permissions = {"core:window:default"}});
//   Result<OwnedAccessRules> owned = builder.build();   // errors name the capability and the name
//   AccessAuthority authority(owned->rules());
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/access/access_rules.h"
#include "core/access/command_name.h"
#include "core/base/result.h"

namespace virel {

struct PermissionSource {
  std::string identifier;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
};

struct PermissionSetSource {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct ManifestSource {
  std::string key;  // "core", or "core:" + plugin name
  std::optional<PermissionSetSource> default_set;  // its identifier is "default"
  std::vector<PermissionSource> permissions;       // any order; stored sorted
  std::vector<PermissionSetSource> permission_sets;
  std::optional<std::string> global_scope_schema;  // JSON text
};

// The manifest "core:<plugin>" of a built-in plugin by the rule they all follow: each command has
// one permission allowing it alone and one denying it alone, and the default set lists the allowing
// permissions of `default_commands`, in that order.
ManifestSource plugin_manifest(std::string_view plugin, std::span<const std::string> default_commands,
                               std::span<const std::string> other_commands);

struct Capability {
  std::string identifier = {};
  std::vector<std::string> window_labels = {};   // label patterns
  std::vector<std::string> webview_labels = {};  // label patterns
  std::vector<std::string> permissions = {};     // "manifest:name", split at the last colon
  bool local = true;                             // local pages are admitted
  std::vector<std::string> remote_addresses = {};  // patterns over scheme://host[:port] of remote pages
};

// A grant or deny entry written directly, without a manifest.
struct GrantSource {
  std::optional<std::string> remote_address = {};  // a pattern for a remote context; none for local
  std::vector<std::string> window_labels = {};
  std::vector<std::string> webview_labels = {};
};

// Access rules built at run time. Moving it keeps the views valid.
class OwnedAccessRules {
 public:
  OwnedAccessRules(OwnedAccessRules&&) noexcept;
  OwnedAccessRules& operator=(OwnedAccessRules&&) noexcept;
  ~OwnedAccessRules();

  const AccessRules& rules() const;

 private:
  friend class AccessRulesBuilder;
  struct Storage;
  explicit OwnedAccessRules(std::unique_ptr<Storage> storage);

  std::unique_ptr<Storage> storage_;
};

class AccessRulesBuilder {
 public:
  AccessRulesBuilder& add_manifest(ManifestSource manifest);
  AccessRulesBuilder& add_capability(Capability capability);
  AccessRulesBuilder& grant(std::string command, GrantSource grant);
  AccessRulesBuilder& deny(std::string command, GrantSource grant);
  AccessRulesBuilder& set_app_manifest(bool published);

  // Fails with a message naming the offending manifest, capability, name or pattern: an unknown
  // manifest, permission or set, a set that includes itself, a pattern that does not compile.
  Result<OwnedAccessRules> build() const;

 private:
  struct DirectEntry {
    std::string command;
    GrantSource grant;
    bool denies = false;
  };
  std::vector<ManifestSource> manifests_;
  std::vector<Capability> capabilities_;
  std::vector<DirectEntry> direct_;
  bool app_manifest_ = false;
};

}  // namespace virel
