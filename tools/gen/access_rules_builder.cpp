/*
 * Turns permission manifests, capabilities and single command entries into two tables, one of
 * grants and one of denies, keyed by command name. The builder's other methods only collect input;
 * `build` does the checking and stops at the first error. It stores the manifests first, because
 * the permission names of each capability are resolved against them, and then adds the direct
 * entries to the same two tables. The finished rules consist of views and spans into an arena that
 * OwnedAccessRules owns along with them, so they are valid only while that object lives.
 */
#include "gen/access_rules_builder.h"

#include "core/access/command_name.h"

#include <algorithm>
#include <deque>
#include <map>

namespace virel {
namespace {

constexpr std::string_view kCoreManifest = "core";
constexpr std::string_view kDefaultSet = "default";

std::string quoted(std::string_view text) {
  std::string out = "\"";
  out.append(text).append("\"");
  return out;
}

// Keeps the bytes and arrays that the views refer to. Neither container moves what it holds once
// added, so a view stays valid while more is added.
class Arena {
 public:
  // A short string may hold its characters inside the string object itself, so the objects must
  // stay put, not just their heap buffers. A vector of strings would break such views when it
  // grows.
  std::string_view keep(std::string_view text) { return texts_.emplace_back(text); }

  template <typename T>
  std::span<const T> keep(std::vector<T> items) {
    // A shared_ptr to const void still remembers how to destroy the vector it was made from, so
    // one list can own arrays of every element type. When `blocks_` grows, only the pointers move,
    // not the arrays.
    auto block = std::make_shared<const std::vector<T>>(std::move(items));
    blocks_.push_back(block);
    return *block;
  }

  std::span<const std::string_view> keep_all(const std::vector<std::string>& texts) {
    std::vector<std::string_view> views;
    views.reserve(texts.size());
    for (const std::string& text : texts) views.push_back(keep(text));
    return keep(std::move(views));
  }

 private:
  std::deque<std::string> texts_;
  std::vector<std::shared_ptr<const void>> blocks_;
};

// Looks at one manifest by itself and reports the first problem. Keys used by two manifests are
// found in `build`, and set members are not looked up until a capability reaches them.
Result<void> check_manifest(const ManifestSource& manifest) {
  const std::string where = "manifest " + quoted(manifest.key);
  const std::string_view plugin = plugin_of_manifest_key(manifest.key);
  // Any key other than "core" must yield a plugin name. A '|' is barred from it because that
  // character parts plugin and command in names such as "plugin:app|version".
  if (manifest.key != kCoreManifest && (plugin.empty() || plugin.find_first_of(":|") != std::string_view::npos)) {
    return Error{where + ": a manifest key is \"core\" or \"core:\" followed by a plugin name without ':' or '|'"};
  }
  if (manifest.key == kCoreManifest && !manifest.permissions.empty()) {
    return Error{where + ": holds permission sets only, since its permissions would belong to no plugin"};
  }
  if (manifest.default_set && manifest.default_set->identifier != kDefaultSet) {
    return Error{where + ": its default set is named " + quoted(manifest.default_set->identifier) + ", not \"default\""};
  }
  // The default set, the other sets and the permissions share one list because `reach` looks a
  // name up without knowing its kind: a permission named like a set would be hidden by the set. An
  // ordinary entry may be called "default" only where there is no default set.
  std::vector<std::string_view> identifiers;
  if (manifest.default_set) identifiers.push_back(kDefaultSet);
  for (const PermissionSetSource& set : manifest.permission_sets) identifiers.push_back(set.identifier);
  for (const PermissionSource& permission : manifest.permissions) {
    identifiers.push_back(permission.identifier);
    for (const auto* commands : {&permission.allowed_commands, &permission.denied_commands}) {
      for (const std::string& command : *commands) {
        if (command.empty() || command.find('|') != std::string::npos) {
          return Error{where + ": permission " + quoted(permission.identifier) + " names the command " + quoted(command) +
                       ", which is empty or holds a '|'"};
        }
      }
    }
  }
  for (std::string_view identifier : identifiers) {
    // A colon would make `reach` split a bare member name: "a:b" would be read as `b` of a
    // manifest `a`.
    if (identifier.empty() || identifier.find(':') != std::string_view::npos) {
      return Error{where + ": the identifier " + quoted(identifier) + " is empty or holds a ':'"};
    }
  }
  // Sorting puts equal identifiers side by side, which is what adjacent_find needs.
  std::sort(identifiers.begin(), identifiers.end());
  if (auto twice = std::adjacent_find(identifiers.begin(), identifiers.end()); twice != identifiers.end()) {
    return Error{where + ": the identifier " + quoted(*twice) + " is used twice"};
  }
  return {};
}

// Member names are copied unresolved and in their given order, so an unknown member is reported
// only if some capability reaches this set.
PermissionSet store_set(Arena& arena, const PermissionSetSource& set) {
  return PermissionSet{arena.keep(set.identifier), arena.keep(set.description), arena.keep_all(set.members)};
}

// Expects a manifest that has passed `check_manifest`: with identifiers unique, the sorted order
// does not depend on the order in the source.
PermissionManifest store_manifest(Arena& arena, const ManifestSource& source) {
  PermissionManifest manifest;
  manifest.key = arena.keep(source.key);
  if (source.default_set) manifest.default_set = store_set(arena, *source.default_set);

  std::vector<Permission> permissions;
  for (const PermissionSource& permission : source.permissions) {
    permissions.push_back({arena.keep(permission.identifier), arena.keep_all(permission.allowed_commands),
                           arena.keep_all(permission.denied_commands)});
  }
  // Sorting has to come before `keep`, which returns a read-only array.
  std::sort(permissions.begin(), permissions.end(), [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; });
  manifest.permissions = arena.keep(std::move(permissions));

  std::vector<PermissionSet> sets;
  for (const PermissionSetSource& set : source.permission_sets) sets.push_back(store_set(arena, set));
  std::sort(sets.begin(), sets.end(), [](const PermissionSet& a, const PermissionSet& b) { return a.identifier < b.identifier; });
  manifest.permission_sets = arena.keep(std::move(sets));

  if (source.global_scope_schema) manifest.global_scope_schema = arena.keep(*source.global_scope_schema);
  return manifest;
}

// Serves label patterns and remote addresses alike. It compiles the arena's copy instead of
// `text`, so anything a token may refer to in its source outlives the caller's string.
Result<LabelPattern> store_pattern(Arena& arena, std::string_view text) {
  const std::string_view source = arena.keep(text);
  auto tokens = compile_label_pattern(source);
  if (!tokens) return tokens.error();
  return LabelPattern{source, arena.keep(std::move(tokens).value())};
}

Result<std::span<const LabelPattern>> store_patterns(Arena& arena, const std::vector<std::string>& texts) {
  std::vector<LabelPattern> patterns;
  for (const std::string& text : texts) {
    auto pattern = store_pattern(arena, text);
    if (!pattern) return pattern.error();
    patterns.push_back(*pattern);
  }
  return arena.keep(std::move(patterns));
}

// Comparing the source texts is enough, since the tokens are compiled from them. Order counts: the
// lists {a, b} and {b, a} are different. With both end iterators given, lists of unequal length
// compare as unequal instead of being read past the end.
bool same_patterns(std::span<const LabelPattern> a, std::span<const LabelPattern> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const LabelPattern& x, const LabelPattern& y) { return x.source == y.source; });
}

bool same_grant(const CommandGrant& a, const CommandGrant& b) {
  return a.origin.kind == b.origin.kind && a.origin.remote_address.source == b.origin.remote_address.source &&
         same_patterns(a.window_labels, b.window_labels) && same_patterns(a.webview_labels, b.webview_labels) &&
         a.scope_id == b.scope_id;
}

using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// The same grant can arrive more than once, for example when two sets of a capability include the
// same permission, or when two capabilities have equal origins and labels. Only the first is kept,
// and the others stay in the order they were added.
void add_grant(GrantTable& table, std::string_view command, const CommandGrant& grant) {
  std::vector<CommandGrant>& grants = table[std::string(command)];
  if (std::none_of(grants.begin(), grants.end(), [&](const CommandGrant& other) { return same_grant(other, grant); })) {
    grants.push_back(grant);
  }
}

// The map iterates in key order, so the entries come out sorted by command. The grants are copied
// into the arena, which lets the table be a local of `build`.
std::span<const CommandGrantEntry> store_table(Arena& arena, const GrantTable& table) {
  std::vector<CommandGrantEntry> entries;
  for (const auto& [command, grants] : table) entries.push_back({arena.keep(command), arena.keep(grants)});
  return arena.keep(std::move(entries));
}

// Follows the names of one capability through the manifests to the permissions they reach.
class CapabilityResolver {
 public:
  // Meant for a single `reach_all` call, which moves the result out. The manifests must already be
  // in their final place, since the results point into them.
  CapabilityResolver(std::span<const PermissionManifest> manifests, const Capability& capability)
      : manifests_(manifests), where_("capability " + quoted(capability.identifier)) {}

  // Both members refer to the stored manifests, not to the resolver, so they can be used after it
  // is gone.
  struct Reached {
    std::string_view plugin;
    const Permission* permission;
  };

  // Names given by a capability must carry a manifest key. This check is also what makes the null
  // `own` acceptable below: `reach` uses `own` only for a name without a colon. A permission
  // reached by two ways is listed twice, and `add_grant` drops the repeats.
  Result<std::vector<Reached>> reach_all(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      if (name.find(':') == std::string::npos) {
        return Error{where_ + ": the permission " + quoted(name) + " names no manifest (expected \"manifest:name\")"};
      }
      if (auto reached = reach(name, nullptr); !reached) return reached.error();
    }
    return std::move(reached_);
  }

 private:
  // `name` is "key:name", split at the last colon, or a bare name of the manifest `own`.
  Result<void> reach(std::string_view name, const PermissionManifest* own) {
    const PermissionManifest* manifest = own;
    std::string_view identifier = name;
    // Manifest keys can hold a colon themselves, so the last one is the separator:
    // "core:app:default" is `default` of the manifest "core:app". A set can name members of other
    // manifests in this way.
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
      manifest = find_manifest(manifests_, name.substr(0, colon));
      identifier = name.substr(colon + 1);
      if (!manifest) return Error{where_ + ": " + quoted(name) + " names the unknown manifest " + quoted(name.substr(0, colon))};
    }
    // Sets are tried before permissions. The name "default" means the default set if the manifest
    // has one, and otherwise goes through the ordinary lookup.
    const PermissionSet* set = identifier == kDefaultSet && manifest->default_set ? &*manifest->default_set
                                                                                 : find_permission_set(*manifest, identifier);
    if (set) return expand(*manifest, *set);
    if (const Permission* permission = find_permission(*manifest, identifier)) {
      reached_.push_back({plugin_of_manifest_key(manifest->key), permission});
      return {};
    }
    return Error{where_ + ": " + quoted(name) + " names no permission or set of manifest " + quoted(manifest->key)};
  }

  // Walks the members depth first, calling back into `reach`. `expanding_` holds only the sets on
  // the current path, compared by address, so a set reached by two separate branches is expanded
  // twice without error, while a set that leads back to itself (a to b to a) is refused instead of
  // recursing without end.
  Result<void> expand(const PermissionManifest& manifest, const PermissionSet& set) {
    if (std::find(expanding_.begin(), expanding_.end(), &set) != expanding_.end()) {
      return Error{where_ + ": the permission set " + quoted(std::string(manifest.key) + ":" + std::string(set.identifier)) +
                   " includes itself"};
    }
    expanding_.push_back(&set);
    for (std::string_view member : set.members) {
      if (auto reached = reach(member, &manifest); !reached) return reached;
    }
    // Without this step, a second branch that reaches the same set would be reported as a cycle.
    // An error leaves the set on the path, which does no harm because `reach_all` then stops.
    expanding_.pop_back();
    return {};
  }

  std::span<const PermissionManifest> manifests_;
  std::string where_;
  std::vector<const PermissionSet*> expanding_;
  std::vector<Reached> reached_;
};

}  // namespace

// Held through a unique_ptr, so moving an OwnedAccessRules moves only the pointer, and the views
// inside the rules still refer to the same arena.
struct OwnedAccessRules::Storage {
  Arena arena;
  AccessRules rules;
};

OwnedAccessRules::OwnedAccessRules(std::unique_ptr<Storage> storage) : storage_(std::move(storage)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete Storage type
// to delete it. A moved-from object holds no storage, so `rules` must not be called on it.
OwnedAccessRules::OwnedAccessRules(OwnedAccessRules&&) noexcept = default;
OwnedAccessRules& OwnedAccessRules::operator=(OwnedAccessRules&&) noexcept = default;
OwnedAccessRules::~OwnedAccessRules() = default;

const AccessRules& OwnedAccessRules::rules() const { return storage_->rules; }

// Gives each command one allow and one deny permission, while the default set lists only the allow
// permissions of `default_commands`. With `version` as default and `exit` as other, that makes
// four permissions and a default set of one member. A command in both lists would produce the same
// identifiers twice, which `check_manifest` refuses.
ManifestSource plugin_manifest(std::string_view plugin, std::span<const std::string> default_commands,
                               std::span<const std::string> other_commands) {
  ManifestSource manifest;
  manifest.key = plugin_manifest_key(plugin);
  manifest.default_set = PermissionSetSource{std::string(kDefaultSet), "", {}};
  for (const auto commands : {default_commands, other_commands}) {
    for (const std::string& command : commands) {
      manifest.permissions.push_back({permission_identifier(PermissionEffect::allow, command), {command}, {}});
      manifest.permissions.push_back({permission_identifier(PermissionEffect::deny, command), {}, {command}});
    }
  }
  for (const std::string& command : default_commands) {
    manifest.default_set->members.push_back(permission_identifier(PermissionEffect::allow, command));
  }
  return manifest;
}

AccessRulesBuilder& AccessRulesBuilder::add_manifest(ManifestSource manifest) {
  manifests_.push_back(std::move(manifest));
  return *this;
}

AccessRulesBuilder& AccessRulesBuilder::add_capability(Capability capability) {
  capabilities_.push_back(std::move(capability));
  return *this;
}

// The command is taken as the full name under which it will stand in the table; `build` does not
// look it up in any manifest.
AccessRulesBuilder& AccessRulesBuilder::grant(std::string command, GrantSource grant) {
  direct_.push_back({std::move(command), std::move(grant), false});
  return *this;
}

AccessRulesBuilder& AccessRulesBuilder::deny(std::string command, GrantSource grant) {
  direct_.push_back({std::move(command), std::move(grant), true});
  return *this;
}

AccessRulesBuilder& AccessRulesBuilder::set_app_manifest(bool published) {
  app_manifest_ = published;
  return *this;
}

// Leaves the builder unchanged, so it can be called again, and each result owns its own storage.
// On an error, whatever was stored so far is dropped with `storage`.
Result<OwnedAccessRules> AccessRulesBuilder::build() const {
  auto storage = std::make_unique<OwnedAccessRules::Storage>();
  Arena& arena = storage->arena;

  std::vector<PermissionManifest> manifests;
  for (const ManifestSource& source : manifests_) {
    if (auto checked = check_manifest(source); !checked) return checked.error();
    manifests.push_back(store_manifest(arena, source));
  }
  // Sorting by key brings manifests with the same key together, so comparing neighbours finds each
  // duplicate.
  std::sort(manifests.begin(), manifests.end(), [](const PermissionManifest& a, const PermissionManifest& b) { return a.key < b.key; });
  for (std::size_t i = 1; i < manifests.size(); ++i) {
    if (manifests[i].key == manifests[i - 1].key) return Error{"manifest " + quoted(manifests[i].key) + " is given twice"};
  }
  // Has to happen before the capabilities are read: the resolver searches this stored array and
  // hands out pointers into it.
  storage->rules.manifests = arena.keep(std::move(manifests));

  GrantTable grants;
  GrantTable denies;
  std::vector<std::string_view> identifiers;
  for (const Capability& capability : capabilities_) {
    const std::string where = "capability " + quoted(capability.identifier);
    if (capability.identifier.empty()) return Error{"a capability has no identifier"};
    if (std::find(identifiers.begin(), identifiers.end(), capability.identifier) != identifiers.end()) {
      return Error{where + " is given twice"};
    }
    identifiers.push_back(capability.identifier);
    if (capability.window_labels.empty() && capability.webview_labels.empty()) {
      return Error{where + ": names no window or webview label pattern, so it would admit no page"};
    }
    if (!capability.local && capability.remote_addresses.empty()) {
      return Error{where + ": admits neither local pages nor any remote address"};
    }

    auto windows = store_patterns(arena, capability.window_labels);
    if (!windows) return Error{where + ": window " + windows.error().message};
    auto webviews = store_patterns(arena, capability.webview_labels);
    if (!webviews) return Error{where + ": webview " + webviews.error().message};
    // One context for local pages, if admitted, and one for each remote address; the checks above
    // ensure there is at least one.
    std::vector<OriginContext> contexts;
    if (capability.local) contexts.push_back({OriginContext::Kind::local, {}});
    for (const std::string& address : capability.remote_addresses) {
      auto pattern = store_pattern(arena, address);
      if (!pattern) return Error{where + ": remote address " + pattern.error().message};
      contexts.push_back({OriginContext::Kind::remote, *pattern});
    }

    auto reached = CapabilityResolver(storage->rules.manifests, capability).reach_all(capability.permissions);
    if (!reached) return reached.error();
    // Every permission is combined with every context and command. A capability for local pages
    // and two remote addresses, with one permission that allows two commands, adds 3 x 2 = 6
    // grants. A permission may feed both tables.
    for (const auto& [plugin, permission] : *reached) {
      for (const OriginContext& context : contexts) {
        const CommandGrant grant{context, *windows, *webviews, std::nullopt};
        for (std::string_view command : permission->allowed_commands) {
          add_grant(grants, plugin_command_name(plugin, command), grant);
        }
        for (std::string_view command : permission->denied_commands) {
          add_grant(denies, plugin_command_name(plugin, command), grant);
        }
      }
    }
  }

  for (const DirectEntry& entry : direct_) {
    const std::string where = (entry.denies ? "deny entry " : "grant of ") + quoted(entry.command);
    auto windows = store_patterns(arena, entry.grant.window_labels);
    if (!windows) return Error{where + ": window " + windows.error().message};
    auto webviews = store_patterns(arena, entry.grant.webview_labels);
    if (!webviews) return Error{where + ": webview " + webviews.error().message};
    // A direct entry has exactly one origin: local pages, unless a remote address is given, which
    // then replaces them.
    OriginContext context{OriginContext::Kind::local, {}};
    if (entry.grant.remote_address) {
      auto pattern = store_pattern(arena, *entry.grant.remote_address);
      if (!pattern) return Error{where + ": remote address " + pattern.error().message};
      context = {OriginContext::Kind::remote, *pattern};
    }
    add_grant(entry.denies ? denies : grants, entry.command, CommandGrant{context, *windows, *webviews, std::nullopt});
  }

  // Stored last, since `store_table` copies the lists and later additions would be lost. A command
  // may stand in both tables: a deny removes no grant here.
  storage->rules.grants = store_table(arena, grants);
  storage->rules.denies = store_table(arena, denies);
  storage->rules.app_manifest = app_manifest_;
  return OwnedAccessRules(std::move(storage));
}

}  // namespace virel
