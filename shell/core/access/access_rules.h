// The stored access rules: the permission manifests of the built-in plugins and the resolved grant
// and deny tables that decide which commands a page may call.
//
// Everything here is a view over constant data. The build resolves the application's capabilities
// against the manifests and emits the tables as sorted constant arrays (tools/gen), so building the
// access authority at start is free and the rules can never change while the application runs.
// Tests build small rule sets at run time with AccessRulesBuilder (access_rules_builder.h), which
// produces the same views.
//
//   const AccessRules& rules = ...;  // emitted by the build
//   const CommandGrantEntry* entry = find_command_entry(rules.grants, "plugin:window|title");
//   entry->grants[0].window_labels[0].source == "main"
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/access/command_index.h"
#include "core/access/label_pattern.h"

namespace virel {

struct Permission {
  std::string_view identifier;  // "allow-set-title", unique within its manifest
  std::span<const std::string_view> allowed_commands;  // command names without the plugin prefix
  std::span<const std::string_view> denied_commands;
};

struct PermissionSet {
  std::string_view identifier;
  std::string_view description;
  // Bare names are permissions or sets of the same manifest; "key:name" names those of another
  // manifest, split at the last colon ("core:app:default" is set "default" of "core:app").
  std::span<const std::string_view> members;
};

struct PermissionManifest {
  std::string_view key;  // "core", or "core:" + plugin name
  std::optional<PermissionSet> default_set;
  std::span<const Permission> permissions;           // sorted by identifier
  std::span<const PermissionSet> permission_sets;    // sorted by identifier
  std::optional<std::string_view> global_scope_schema;  // JSON text
};

// Which pages a grant admits: local pages (of the application's own origins), or remote pages whose
// origin, written scheme://host[:port], matches a pattern.
struct OriginContext {
  enum class Kind : std::uint8_t { local, remote };
  Kind kind = Kind::local;
  LabelPattern remote_address;  // Kind::remote only
};

// One resolved entry that lets pages call one command. Trivially copyable: it refers to patterns
// that live as long as the rules.
struct CommandGrant {
  OriginContext origin;
  std::span<const LabelPattern> window_labels;
  std::span<const LabelPattern> webview_labels;
  std::optional<std::uint64_t> scope_id;  // key into AccessRules::command_scopes
};

struct CommandGrantEntry {
  std::string_view command;  // the full name: "plugin:window|title"
  std::span<const CommandGrant> grants;  // never empty, in stored order
};

// Resolved scope values, as JSON texts.
struct ResolvedScope {
  std::span<const std::string_view> allowed;
  std::span<const std::string_view> denied;
};

struct CommandScopeEntry {
  std::uint64_t scope_id;
  ResolvedScope scope;
};

struct GlobalScopeEntry {
  std::string_view plugin;
  ResolvedScope scope;
};

struct AccessRules {
  std::span<const PermissionManifest> manifests;     // sorted by key
  std::span<const CommandGrantEntry> grants;         // sorted by command, byte order
  std::span<const CommandGrantEntry> denies;         // sorted by command, byte order
  std::span<const CommandScopeEntry> command_scopes; // sorted by scope id
  std::span<const GlobalScopeEntry> global_scopes;   // sorted by plugin
  bool app_manifest = false;  // the application publishes a manifest for commands of its own
  // Perfect-hash indexes of `grants` and `denies`, written by the build; rules built at run time
  // have none, and are searched.
  CommandIndex grant_index;
  CommandIndex deny_index;
};

// Binary searches over the sorted tables, by exact byte comparison. Null when absent.
const CommandGrantEntry* find_command_entry(std::span<const CommandGrantEntry> table, std::string_view command);
const PermissionManifest* find_manifest(std::span<const PermissionManifest> manifests, std::string_view key);
const Permission* find_permission(const PermissionManifest& manifest, std::string_view identifier);
const PermissionSet* find_permission_set(const PermissionManifest& manifest, std::string_view identifier);

}  // namespace virel
