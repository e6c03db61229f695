/*
 * Checks how permission manifests and capabilities resolve into per-command grant and deny tables.
 * The first group of tests shares one resolved copy of the shipped rules, compares its manifests,
 * default sets and grant table with lists written out by hand, and then compares its full text
 * dump with the rules compiled into the client. The second group builds small manifests in memory,
 * adds capabilities and calls build(), which yields either the rules or an error message. Those
 * tests cover set expansion, merging of equal grants, cycles and the wording of failures.
 */
#include "gen/access_rules_builder.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/startup/app_context.h"
#include "shipped_access_rules.h"

namespace virel {
namespace {

using Names = std::vector<std::string>;

// Copies the views into owned strings, so that a list from the rules can be compared with a Names
// literal by one EXPECT_EQ, order included.
Names to_names(std::span<const std::string_view> views) { return Names(views.begin(), views.end()); }

// Keeps just the text each pattern was written as; the compiled tokens are left to dump().
Names pattern_sources(std::span<const LabelPattern> patterns) {
  Names sources;
  for (const LabelPattern& pattern : patterns) sources.emplace_back(pattern.source);
  return sources;
}

// Turns command names into allow identifiers in the same order. Underscores become hyphens on the
// way: "set_icon" gives "allow-set-icon".
Names allowing(const Names& commands) {
  Names identifiers;
  for (const std::string& command : commands) identifiers.push_back(permission_identifier(PermissionEffect::allow, command));
  return identifiers;
}

// Resolves the shipped sources once for the whole suite and lends the result to each test as
// const, so no test can disturb another through it.
class ShippedAccessRules : public ::testing::Test {
 protected:
  // A failed ASSERT returns from this function at once and leaves owned_ null, so value() is never
  // taken from a failed load.
  static void SetUpTestSuite() {
    auto loaded = testing::load_shipped_access_rules();
    ASSERT_TRUE(loaded) << loaded.error().message;
    owned_ = new OwnedAccessRules(std::move(loaded).value());
  }
  static void TearDownTestSuite() {
    // Deleting null does nothing, so this also holds after a failed setup. References obtained
    // from rules() end here.
    delete owned_;
    owned_ = nullptr;
  }
  // Needs a successful SetUpTestSuite, since it dereferences owned_ without a check.
  const AccessRules& rules() const { return owned_->rules(); }

  static OwnedAccessRules* owned_;
};
OwnedAccessRules* ShippedAccessRules::owned_ = nullptr;

TEST_F(ShippedAccessRules, ManifestsHoldTwoPermissionsForEachCommand) {
  // Counts commands, not permissions. "core" has none of its own, yet it must still appear as a
  // manifest with a default set.
  const std::map<std::string, std::size_t> commands_per_manifest = {
      {"core", 0},  {"core:app", 16},      {"core:event", 4}, {"core:image", 5},    {"core:menu", 22},
      {"core:path", 8}, {"core:resources", 1}, {"core:tray", 12}, {"core:webview", 18}, {"core:window", 79},
  };
  // Has to be fatal: the loop below advances an iterator through the map once per manifest, and
  // equal sizes keep it from running past the end.
  ASSERT_EQ(rules().manifests.size(), commands_per_manifest.size());
  std::size_t permissions = 0;
  std::set<std::string> commands;
  // std::map iterates its keys in byte order, so walking both sequences in step also requires the
  // manifests to be stored sorted by key.
  auto expected = commands_per_manifest.begin();
  for (const PermissionManifest& manifest : rules().manifests) {
    SCOPED_TRACE(std::string(manifest.key));
    EXPECT_EQ(manifest.key, expected->first);
    // Each command yields one allow and one deny permission, so "core:window" with 79 commands
    // must hold 158.
    ASSERT_EQ(manifest.permissions.size(), 2 * expected->second);
    EXPECT_TRUE(manifest.permission_sets.empty());
    EXPECT_FALSE(manifest.global_scope_schema);
    ASSERT_TRUE(manifest.default_set);
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_TRUE(std::is_sorted(manifest.permissions.begin(), manifest.permissions.end(),
                               [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; }));
    for (const Permission& permission : manifest.permissions) {
      // The identifier's prefix decides which list must hold the command; the opposite list must
      // then be empty. This way one loop body checks both kinds.
      const bool allows = permission.identifier.starts_with("allow-");
      const auto& named = allows ? permission.allowed_commands : permission.denied_commands;
      const auto& other = allows ? permission.denied_commands : permission.allowed_commands;
      // Fatal because named[0] is read below.
      ASSERT_EQ(named.size(), 1u) << permission.identifier;
      EXPECT_TRUE(other.empty()) << permission.identifier;
      EXPECT_EQ(permission.identifier, permission_identifier(allows ? PermissionEffect::allow : PermissionEffect::deny, named[0]));
      // Its twin names the same command.
      const std::string twin = permission_identifier(allows ? PermissionEffect::deny : PermissionEffect::allow, named[0]);
      EXPECT_NE(find_permission(manifest, twin), nullptr) << twin;
      // Inserting on the allow side alone counts each pair once. The manifest key is part of the
      // entry because command names repeat between manifests: "set_icon" exists in both core:menu
      // and core:tray.
      if (allows) commands.insert(std::string(manifest.key) + "|" + std::string(named[0]));
    }
    permissions += manifest.permissions.size();
    ++expected;
  }
  // The table above sums to 165 commands (16+4+5+22+8+1+12+18+79), and two permissions for each
  // make 330.
  EXPECT_EQ(permissions, 330u);
  EXPECT_EQ(commands.size(), 165u);
  // Commands outside the default sets are known, with permissions that no set reaches.
  EXPECT_TRUE(commands.contains("core:window|set_title"));
  EXPECT_TRUE(commands.contains("core:app|exit"));
  EXPECT_TRUE(commands.contains("core:webview|webview_close"));
}

TEST_F(ShippedAccessRules, DefaultSetsListTheirMembersInStoredOrder) {
  // "core" lists other manifests' default sets by qualified name, while the other sets list bare
  // allow identifiers of their own manifest. The order within each list matters, because the
  // vectors are compared element by element.
  const std::map<std::string, Names> default_sets = {
      {"core", {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
                "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
      {"core:app", allowing({"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
                             "remove_listener", "supports_multiple_windows"})},
      {"core:event", allowing({"listen", "unlisten", "emit", "emit_to"})},
      {"core:image", allowing({"new", "from_bytes", "from_path", "rgba", "size"})},
      {"core:menu", allowing({"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                              "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
                              "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
                              "is_checked", "set_checked", "set_icon"})},
      {"core:path", allowing({"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"})},
      {"core:resources", allowing({"close"})},
      {"core:tray", allowing({"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
                              "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
                              "set_show_menu_on_left_click"})},
      {"core:webview", allowing({"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"})},
      {"core:window",
       allowing({"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size", "is_fullscreen",
                 "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable", "is_maximizable", "is_minimizable",
                 "is_closable", "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor", "monitor_from_point",
                 "available_monitors", "cursor_position", "theme", "is_always_on_top", "activity_name", "scene_identifier",
                 "internal_toggle_maximize"})},
  };
  for (const auto& [key, members] : default_sets) {
    const PermissionManifest* manifest = find_manifest(rules().manifests, key);
    // Stops before the dereference below if the manifest is not found or has no default set.
    ASSERT_TRUE(manifest && manifest->default_set) << key;
    EXPECT_EQ(to_names(manifest->default_set->members), members) << key;
  }
}

TEST_F(ShippedAccessRules, GrantTableHoldsTheDefaultSetCommandsForLocalPagesOfMain) {
  // Written out in full rather than derived from the default sets, so a mistake in expansion
  // cannot also slip into the expectation. The manifest key "core:app" turns into the prefix
  // "plugin:app|". Keep the list in byte order, where "_" sorts before lowercase letters.
  const Names keys = {
      "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
      "plugin:app|remove_listener", "plugin:app|shell_version", "plugin:app|supports_multiple_windows", "plugin:app|version",
      "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
      "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
      "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert", "plugin:menu|is_checked",
      "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup", "plugin:menu|prepend",
      "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
      "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp",
      "plugin:menu|set_checked", "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
      "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute", "plugin:path|join",
      "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
      "plugin:resources|close",
      "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
      "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
      "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
      "plugin:tray|set_tooltip", "plugin:tray|set_visible",
      "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
      "plugin:webview|webview_size",
      "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
      "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
      "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
      "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
      "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
      "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable", "plugin:window|is_visible",
      "plugin:window|monitor_from_point", "plugin:window|outer_position", "plugin:window|outer_size",
      "plugin:window|primary_monitor", "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme",
      "plugin:window|title",
  };
  // Guards the hand-written list itself. The default sets add up to the same number: 8 app, 4
  // event, 5 image, 22 menu, 8 path, 1 resources, 12 tray, 4 webview and 28 window commands.
  ASSERT_EQ(keys.size(), 92u);
  Names stored;
  // Collects the keys in table order while checking that each entry has exactly one grant: local
  // pages, window label "main", no webview pattern and no scope. A second capability reaching a
  // command with other contexts would add a grant and fail the count.
  for (const CommandGrantEntry& entry : rules().grants) {
    stored.emplace_back(entry.command);
    ASSERT_EQ(entry.grants.size(), 1u) << entry.command;
    const CommandGrant& grant = entry.grants[0];
    EXPECT_EQ(grant.origin.kind, OriginContext::Kind::local) << entry.command;
    EXPECT_EQ(pattern_sources(grant.window_labels), Names{"main"}) << entry.command;
    EXPECT_TRUE(grant.webview_labels.empty()) << entry.command;
    EXPECT_FALSE(grant.scope_id) << entry.command;
  }
  EXPECT_EQ(stored, keys);  // the same keys, in byte order
  EXPECT_TRUE(rules().denies.empty());
  EXPECT_TRUE(rules().command_scopes.empty());
  EXPECT_TRUE(rules().global_scopes.empty());
  EXPECT_FALSE(rules().app_manifest);
}

// Everything the rules hold, as text, so that two sets of rules compare with a readable difference.
std::string dump(const AccessRules& rules) {
  std::string out;
  // The ";" closes a list even when it is empty, which keeps neighbouring lists apart. Allowed "x"
  // with nothing denied gives " x;;", while the reverse gives "; x;".
  const auto names = [&](std::span<const std::string_view> list) {
    for (std::string_view name : list) out.append(" ").append(name);
    out += ";";
  };
  // Writes the compiled tokens as well as the source text, so two patterns with the same source
  // but different tokens still show up as different.
  const auto patterns = [&](std::span<const LabelPattern> list) {
    for (const LabelPattern& pattern : list) {
      out.append(" ").append(pattern.source).append("/").append(std::to_string(pattern.tokens.size()));
      for (const GlobToken& token : pattern.tokens) {
        out.append(std::to_string(static_cast<int>(token.kind))).append(token.literal);
        for (std::uint64_t word : token.byte_set) out.append(std::to_string(word));
      }
    }
    out += ";";
  };
  for (const PermissionManifest& manifest : rules.manifests) {
    out.append("manifest ").append(manifest.key);
    if (manifest.default_set) {
      out.append(" default ").append(manifest.default_set->identifier).append("/").append(manifest.default_set->description);
      names(manifest.default_set->members);
    }
    for (const Permission& permission : manifest.permissions) {
      out.append("\n  ").append(permission.identifier);
      names(permission.allowed_commands);
      names(permission.denied_commands);
    }
    for (const PermissionSet& set : manifest.permission_sets) {
      out.append("\n  set ").append(set.identifier);
      names(set.members);
    }
    // The condition picks between a line with the schema and an empty string; the newline that
    // ends the manifest is added in both cases.
    out.append(manifest.global_scope_schema ? "\n  schema " + std::string(*manifest.global_scope_schema) : "").append("\n");
  }
  // Iterates over pointers so that neither table is copied, and the address then tells which
  // heading to print.
  for (const auto* table : {&rules.grants, &rules.denies}) {
    out += table == &rules.grants ? "grants\n" : "denies\n";
    for (const CommandGrantEntry& entry : *table) {
      out.append("  ").append(entry.command);
      for (const CommandGrant& grant : entry.grants) {
        out.append(grant.origin.kind == OriginContext::Kind::local ? " local" : " remote");
        // A span of length one lets the single remote pattern go through the same lambda as the
        // label lists. It is written for local grants too, so both sides must agree on that field
        // even there.
        patterns(std::span(&grant.origin.remote_address, 1));
        patterns(grant.window_labels);
        patterns(grant.webview_labels);
        // An absent scope id prints as "-", which keeps it distinct from an id of 0.
        out.append(grant.scope_id ? std::to_string(*grant.scope_id) : "-");
      }
      out += "\n";
    }
  }
  // Scopes enter the dump as counts. For the shipped rules both counts are zero, as the grant
  // table test requires, so nothing is lost there.
  out.append("scopes ").append(std::to_string(rules.command_scopes.size())).append(" ").append(std::to_string(rules.global_scopes.size()));
  return out.append(rules.app_manifest ? " app manifest" : " no app manifest");
}

// Both sides pass through dump(), so a mismatch appears as a text difference that points at the
// manifest or command concerned.
TEST_F(ShippedAccessRules, TheBuiltInRulesAreTheResolvedOnes) {
  // What the build tool emitted as constant data for the client, against the same sources resolved here.
  EXPECT_EQ(dump(generated::compiled_app().access_rules), dump(rules()));
}

// Small manifests for the resolution rules. "core:a" has commands one, two, three; "core:b" has x.
AccessRulesBuilder small_rules() {
  AccessRulesBuilder builder;
  // Only "one" goes into the default set. "two" and "three" get permissions as well, but they take
  // effect only when a capability or set names them.
  const Names a_default = {"one"};
  const Names a_other = {"two", "three"};
  ManifestSource a = plugin_manifest("a", a_default, a_other);
  // Mixes bare members, looked up in "core:a", with a qualified one that leads into "core:b", so a
  // single set exercises both ways of naming.
  a.permission_sets.push_back({"pair", "one and two", {"allow-one", "allow-two", "core:b:default"}});
  a.permission_sets.push_back({"no-three", "", {"deny-three"}});
  const Names b_default = {"x"};
  builder.add_manifest(std::move(a)).add_manifest(plugin_manifest("b", b_default, {}));
  return builder;
}

// Table order is kept, so comparing the result also checks how the entries are sorted.
Names keys_of(std::span<const CommandGrantEntry> table) {
  Names keys;
  for (const CommandGrantEntry& entry : table) keys.emplace_back(entry.command);
  return keys;
}

TEST(AccessRulesBuilder, ExpandsSetsByTheNamingRule) {
  // "pair" leads to allow-one, allow-two and, through core:b:default, allow-x; "no-three" leads to
  // deny-three. That makes three grant keys and one deny key, and "three" must not show up among
  // the grants.
  auto built = small_rules()
                   .add_capability({.identifier = "c", .window_labels = {"main"}, .permissions = {"core:a:pair", "core:a:no-three"}})
                   .build();
  ASSERT_TRUE(built) << built.error().message;
  const AccessRules& rules = built->rules();
  // Bare members are of the set's own manifest; "core:b:default" is split at the last colon.
  EXPECT_EQ(keys_of(rules.grants), (Names{"plugin:a|one", "plugin:a|two", "plugin:b|x"}));
  EXPECT_EQ(keys_of(rules.denies), (Names{"plugin:a|three"}));
  // A deny takes its window patterns from the capability in the same way a grant does.
  EXPECT_EQ(pattern_sources(rules.denies[0].grants[0].window_labels), Names{"main"});
}

TEST(AccessRulesBuilder, GivesEachGrantTheCapabilitysContextsAndMergesIdenticalOnes) {
  // The first two capabilities differ in identifier but give equal contexts, which is what allows
  // their grants to merge. The third sets local to false, so it contributes remote grants only.
  auto built = small_rules()
                   .add_capability({.identifier = "first", .window_labels = {"main"}, .permissions = {"core:a:default", "core:a:pair"}})
                   .add_capability({.identifier = "same", .window_labels = {"main"}, .permissions = {"core:a:allow-one"}})
                   .add_capability({.identifier = "remote",
                                    .window_labels = {"main", "dialog-*"},
                                    .webview_labels = {"embed"},
                                    .permissions = {"core:a:allow-one"},
                                    .local = false,
                                    .remote_addresses = {"https://*.tarvelin.cn", "http://127.0.0.1:*"}})
                   .build();
  ASSERT_TRUE(built) << built.error().message;
  const CommandGrantEntry* one = find_command_entry(built->rules().grants, "plugin:a|one");
  ASSERT_TRUE(one);
  // "first" reaches allow-one twice and "same" once more: one local grant. "remote" adds one per pattern.
  ASSERT_EQ(one->grants.size(), 3u);
  EXPECT_EQ(one->grants[0].origin.kind, OriginContext::Kind::local);
  EXPECT_EQ(pattern_sources(one->grants[0].window_labels), Names{"main"});
  // Both window labels stay together in one grant; it is the remote addresses that multiply
  // grants, here 2 addresses giving indices 1 and 2.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(one->grants[i].origin.kind, OriginContext::Kind::remote);
    EXPECT_EQ(pattern_sources(one->grants[i].window_labels), (Names{"main", "dialog-*"}));
    EXPECT_EQ(pattern_sources(one->grants[i].webview_labels), Names{"embed"});
  }
  // Remote grants follow the order in which the capability lists its addresses. Sorted by bytes,
  // the "http:" address would come first.
  EXPECT_EQ(one->grants[1].origin.remote_address.source, "https://*.tarvelin.cn");
  EXPECT_EQ(one->grants[2].origin.remote_address.source, "http://127.0.0.1:*");
}

// Every case must fail in build(), and its message must contain all the listed fragments. The
// fragments name the culprit, such as the capability, permission or pattern, so that the error can
// be traced to its source.
TEST(AccessRulesBuilder, ReportsWhatDoesNotResolve) {
  struct Case {
    const char* what;
    AccessRulesBuilder builder;
    Names expected_in_message;
  };
  // The lambda's deduced return type is a value, so the case owns its builder and does not refer
  // to the temporary from small_rules().
  const auto with = [](Capability capability) { return small_rules().add_capability(std::move(capability)); };
  // Adds a manifest "core:c" whose sets are the given ones and requests "core:c:loop", so the
  // search starts inside the cycle. Command "z" exists there, which makes "allow-z" resolve and
  // leaves the cycle as the only failure.
  const auto cycle = [](std::vector<PermissionSetSource> sets) {
    ManifestSource c = plugin_manifest("c", Names{"z"}, {});
    c.permission_sets = std::move(sets);
    AccessRulesBuilder builder = small_rules();
    builder.add_manifest(std::move(c));
    return builder.add_capability({.identifier = "cap", .window_labels = {"main"}, .permissions = {"core:c:loop"}});
  };
  Case cases[] = {
      {"unknown manifest", with({.identifier = "cap", .window_labels = {"main"}, .permissions = {"core:nope:default"}}),
       {"capability \"cap\"", "\"core:nope:default\"", "unknown manifest \"core:nope\""}},
      {"unknown permission", with({.identifier = "cap", .window_labels = {"main"}, .permissions = {"core:a:allow-four"}}),
       {"capability \"cap\"", "\"core:a:allow-four\"", "no permission or set"}},
      {"unknown set member", [] {
         // "core:c" knows only the command "z", so "allow-y" names nothing. The capability's own
         // reference is valid; the failure lies one level down, and the message must name the
         // member and the manifest it was looked up in.
         ManifestSource c = plugin_manifest("c", Names{"z"}, {});
         c.permission_sets.push_back({"broken", "", {"allow-y"}});
         AccessRulesBuilder builder;
         builder.add_manifest(std::move(c));
         return builder.add_capability({.identifier = "cap", .window_labels = {"main"}, .permissions = {"core:c:broken"}});
       }(),
       {"capability \"cap\"", "\"allow-y\"", "\"core:c\""}},
      {"no manifest named", with({.identifier = "cap", .window_labels = {"main"}, .permissions = {"default"}}),
       {"capability \"cap\"", "\"default\"", "names no manifest"}},
      {"set includes itself", cycle({{"loop", "", {"allow-z", "loop"}}}), {"capability \"cap\"", "\"core:c:loop\"", "includes itself"}},
      {"sets include each other", cycle({{"loop", "", {"other"}}, {"other", "", {"core:c:loop"}}}),
       {"capability \"cap\"", "\"core:c:loop\"", "includes itself"}},
      {"bad window pattern", with({.identifier = "cap", .window_labels = {"main["}, .permissions = {"core:a:default"}}),
       {"capability \"cap\"", "\"main[\"", "never closed"}},
      {"bad webview pattern", with({.identifier = "cap", .webview_labels = {"x\\"}, .permissions = {"core:a:default"}}),
       {"capability \"cap\"", "\"x\\\"", "escapes nothing"}},
      {"bad remote pattern",
       with({.identifier = "cap", .window_labels = {"main"}, .permissions = {"core:a:default"}, .remote_addresses = {"https://[a"}}),
       {"capability \"cap\"", "\"https://[a\"", "never closed"}},
      {"no page admitted", with({.identifier = "cap", .window_labels = {"main"}, .permissions = {"core:a:default"}, .local = false}),
       {"capability \"cap\"", "admits neither"}},
      {"no label pattern", with({.identifier = "cap", .permissions = {"core:a:default"}}), {"capability \"cap\"", "no window or webview"}},
      {"manifest twice", small_rules().add_manifest(plugin_manifest("a", Names{"one"}, {})), {"\"core:a\"", "twice"}},
      {"identifier twice", [] {
         // Two different commands collide here because "z_y" and "z-y" both map to the identifier
         // "allow-z-y".
         AccessRulesBuilder builder;
         return builder.add_manifest(plugin_manifest("c", Names{"z_y", "z-y"}, {}));
       }(),
       {"\"core:c\"", "\"allow-z-y\"", "twice"}},
      {"command with a bar", [] {
         // The bar separates plugin and command in table keys such as "plugin:a|one", so a command
         // name containing one is rejected.
         AccessRulesBuilder builder;
         return builder.add_manifest(plugin_manifest("c", Names{"z|y"}, {}));
       }(),
       {"\"core:c\"", "\"z|y\""}},
  };
  for (Case& c : cases) {
    // The add calls return the builder and carry no result, so errors in manifests and
    // capabilities alike surface at this point.
    auto built = c.builder.build();
    // Fatal, since error() is read below and exists only on a failed result.
    ASSERT_FALSE(built) << c.what;
    for (const std::string& part : c.expected_in_message) {
      EXPECT_NE(built.error().message.find(part), std::string::npos) << c.what << ": " << built.error().message;
    }
  }
}

// "both" reaches "default" through "left" and again through "right". Only a set found again on its
// own chain of inclusion is a cycle; a check that rejected any set seen before would fail here.
TEST(AccessRulesBuilder, ASetReachedTwiceIsNoCycle) {
  ManifestSource c = plugin_manifest("c", Names{"z"}, {});
  c.permission_sets.push_back({"left", "", {"default"}});
  c.permission_sets.push_back({"right", "", {"default"}});
  c.permission_sets.push_back({"both", "", {"left", "right"}});
  AccessRulesBuilder builder;
  builder.add_manifest(std::move(c)).add_capability({.identifier = "cap", .window_labels = {"main"}, .permissions = {"core:c:both"}});
  auto built = builder.build();
  ASSERT_TRUE(built) << built.error().message;
  // The two routes end at the same permission, so there is one entry, for "z", and its two equal
  // grants merge into one.
  ASSERT_EQ(built->rules().grants.size(), 1u);
  EXPECT_EQ(built->rules().grants[0].grants.size(), 1u);
}

}  // namespace
}  // namespace virel
