/*
 * Runs access decisions for combinations of page, window and command and compares the outcome: a
 * refusal, a plugin call or an application call. The first test loads the shipped rules and turns
 * each page address into an origin before it calls decide(). The other two build small rule sets
 * of their own and pass a local origin directly. In each test the loaded or built rules stay in a
 * local variable that outlives the authority made from them.
 */
#include "core/access/gate.h"

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "gen/access_rules_builder.h"
#include "shipped_access_rules.h"

namespace virel {
namespace {

// Pages of the shipped client: the asset origin in the WebKitGTK form, no address base.
PageOrigin page(const char* address) {
  const LocalOrigins local{{AssetOriginForm::custom_scheme, "virel"}, std::nullopt, {"virel"}};
  return classify_page_origin(*Url::parse(address), local);
}

// A plain description of a GateDecision, so that a table row can state its outcome with one helper
// call. Only plugin_call() fills plugin and command; their default initialisers let the other two
// helpers leave them out.
struct Expected {
  enum class Kind { refused, plugin_call, application_call } kind;
  std::string text;  // the refusal, or the call's not-found text
  std::string plugin = {};
  std::string command = {};
};

// A refusal repeats the whole name as it was sent, with the "plugin:" prefix and the plugin's
// name.
Expected refused(const std::string& command) { return {Expected::Kind::refused, "Command " + command + " not allowed by ACL"}; }
// Takes the name already split, because the not-found text holds only the command part: "tray" and
// "new" expect "Command new not found".
Expected plugin_call(const std::string& plugin, const std::string& command) {
  return {Expected::Kind::plugin_call, "Command " + command + " not found", plugin, command};
}
// Nothing is cut from an application command, so even "PLUGIN:window|title" appears whole in the
// text.
Expected application_call(const std::string& command) { return {Expected::Kind::application_call, "Command " + command + " not found"}; }

// Each branch first asserts that the variant holds the expected alternative, since std::get_if
// gives null for another one. A failed ASSERT returns from this function only, so the caller's
// loop still goes on to the remaining cases.
void expect_decision(const GateDecision& decision, const Expected& expected, const std::string& what) {
  switch (expected.kind) {
    case Expected::Kind::refused: {
      const auto* refusal = std::get_if<Refusal>(&decision);
      ASSERT_TRUE(refusal) << what << ": not refused";
      EXPECT_EQ(refusal->message, expected.text) << what;
      break;
    }
    case Expected::Kind::plugin_call: {
      const auto* call = std::get_if<PluginCall>(&decision);
      ASSERT_TRUE(call) << what << ": not a plugin call";
      EXPECT_EQ(call->plugin, expected.plugin) << what;
      EXPECT_EQ(call->command, expected.command) << what;
      EXPECT_EQ(call->not_found_message(), expected.text) << what;
      // The size is asserted before grants[0] is read. The checks from here on describe the
      // shipped rules, not plugin calls in general: a second shipped grant for a command in the
      // table, or one with a scope, would fail here.
      ASSERT_EQ(call->grants.size(), 1u) << what;
      const CommandGrant& grant = call->grants[0];
      EXPECT_EQ(grant.origin.kind, OriginContext::Kind::local) << what;
      ASSERT_EQ(grant.window_labels.size(), 1u) << what;
      EXPECT_EQ(grant.window_labels[0].source, "main") << what;
      EXPECT_TRUE(grant.webview_labels.empty()) << what;
      EXPECT_FALSE(grant.scope_id) << what;
      break;
    }
    case Expected::Kind::application_call: {
      const auto* call = std::get_if<ApplicationCall>(&decision);
      ASSERT_TRUE(call) << what << ": not an application call";
      EXPECT_EQ(call->not_found_message(), expected.text) << what;
      break;
    }
  }
}

TEST(Gate, DecidesTheShippedRules) {
  auto shipped = testing::load_shipped_access_rules();
  // Stops here with the loader's own message, so that unreadable rules do not show up as wrong
  // decisions.
  ASSERT_TRUE(shipped) << shipped.error().message;
  const AccessAuthority authority(shipped->rules());

  struct Case {
    const char* page;
    const char* window;
    const char* command;
    Expected expected;
  };
  const char* start_page = "https://virel.tarvelin.cn";
  const char* local = "virel://localhost";
  // Rows that repeat a command show which input decides. "plugin:window|title" passes for a local
  // page in "main", and is refused for the start page, for the window "settings" and for an empty
  // label.
  const Case cases[] = {
      // The remote start page gets nothing, application commands included.
      {start_page, "main", "plugin:window|title", refused("plugin:window|title")},
      {start_page, "main", "greet", refused("greet")},
      {start_page, "main", "plugin:window|internal_toggle_maximize", refused("plugin:window|internal_toggle_maximize")},
      {"http://127.0.0.1:8080", "main", "plugin:app|version", refused("plugin:app|version")},
      // Local pages of main get the default sets and nothing more.
      {local, "main", "plugin:window|title", plugin_call("window", "title")},
      {local, "main", "plugin:window|internal_toggle_maximize", plugin_call("window", "internal_toggle_maximize")},
      {local, "main", "plugin:window|start_dragging", refused("plugin:window|start_dragging")},
      {local, "main", "plugin:window|set_title", refused("plugin:window|set_title")},
      {local, "main", "plugin:app|exit", refused("plugin:app|exit")},
      // Granted, though no tray plugin runs: the call fails later, naming the command part.
      {local, "main", "plugin:tray|new", plugin_call("tray", "new")},
      // Another window: no grant has a webview pattern to stand in for the window's.
      {local, "settings", "plugin:window|title", refused("plugin:window|title")},
      {local, "", "plugin:window|title", refused("plugin:window|title")},
      // Unknown plugins and commands are refused, never "not found".
      {local, "main", "plugin:nosuch|title", refused("plugin:nosuch|title")},
      {local, "main", "plugin:window|nosuch", refused("plugin:window|nosuch")},
      {local, "main", "plugin:window", refused("plugin:window")},
      {local, "main", "plugin:", refused("plugin:")},
      // The whole name is compared byte for byte.
      {local, "main", "plugin:Window|title", refused("plugin:Window|title")},
      {local, "main", "plugin:window|Title", refused("plugin:window|Title")},
      {local, "main", "plugin:window|title|x", refused("plugin:window|title|x")},
      {local, "main", "plugin:window|title ", refused("plugin:window|title ")},
      // Pages that only look like the asset origin are remote.
      {"virel://localhost.evil.test", "main", "plugin:window|title", refused("plugin:window|title")},
      {"virel://localhost:8080", "main", "plugin:window|title", refused("plugin:window|title")},
      {"virel://LOCALHOST", "main", "plugin:window|title", refused("plugin:window|title")},
      {"virel://localhost.", "main", "plugin:window|title", refused("plugin:window|title")},
      {"VIREL://localhost", "main", "plugin:window|title", refused("plugin:window|title")},
      {"virel://localhost.evil.test", "main", "greet", refused("greet")},
      // A local page's application commands pass unchecked to the application's handler.
      {local, "main", "greet", application_call("greet")},
      {local, "settings", "greet", application_call("greet")},
      {local, "main", "PLUGIN:window|title", application_call("PLUGIN:window|title")},
      {local, "main", "", application_call("")},
  };
  for (const Case& c : cases) {
    // Many rows expect the same text, so a failure needs the page and window beside the command to
    // be traced to its row.
    const std::string what = std::string(c.page) + " in " + c.window + ": " + c.command;
    // One label fills both label arguments, so no row covers a window and a webview whose labels
    // differ.
    expect_decision(decide(authority, c.command, c.window, c.window, page(c.page)), c.expected, what);
  }
}

TEST(Gate, ReadsPluginAndCommandFromTheAdmittedName) {
  // A rule set may grant a longer name; the call then goes to the command before the next '|'.
  AccessRulesBuilder builder;
  builder.grant("plugin:fs|read|utf8", {.window_labels = {"main"}}).grant("plugin:bare", {.window_labels = {"main"}});
  auto rules = builder.build();
  ASSERT_TRUE(rules) << rules.error().message;
  const AccessAuthority authority(rules->rules());
  // In the first name "fs" ends at the first '|' and "read" at the second, and "utf8" reaches
  // neither field. The second name has no '|', so all that follows the prefix is the plugin and
  // the command is empty.
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"plugin:fs|read|utf8", {"fs", "read"}},
      {"plugin:bare", {"bare", ""}},
  };
  for (const auto& [name, split] : cases) {
    const GateDecision decision = decide(authority, name, "main", "main", PageOrigin::local());
    const auto* call = std::get_if<PluginCall>(&decision);
    ASSERT_TRUE(call) << name;
    EXPECT_EQ(call->plugin, split.first);
    EXPECT_EQ(call->command, split.second);
  }
}

TEST(Gate, TheApplicationManifestMakesTheRulesDecideLocalApplicationCommands) {
  AccessRulesBuilder builder;
  // "wave" has a denial and a grant for the same window, so its refusal shows that the denial
  // wins. The denial is added first, so the test would also notice if the later entry overruled
  // the earlier one.
  builder.set_app_manifest(true).grant("greet", {.window_labels = {"main"}}).deny("wave", {.window_labels = {"main"}})
      .grant("wave", {.window_labels = {"main"}});
  auto rules = builder.build();
  ASSERT_TRUE(rules) << rules.error().message;
  const AccessAuthority authority(rules->rules());
  // The rest of the test depends on this flag. Without it a local page's application commands pass
  // unchecked, as "greet" does under the shipped rules, and the grant below would prove nothing.
  ASSERT_TRUE(authority.app_manifest());

  const GateDecision greet = decide(authority, "greet", "main", "main", PageOrigin::local());
  // Asserted first because std::get throws when the variant holds another alternative.
  ASSERT_TRUE(std::holds_alternative<ApplicationCall>(greet));
  EXPECT_EQ(std::get<ApplicationCall>(greet).command, "greet");
  // "other" appears in no rule, so its refusal shows that with a manifest a missing grant is
  // enough to refuse.
  for (const char* command : {"wave", "other"}) {  // denied despite its grant; not granted
    const GateDecision decision = decide(authority, command, "main", "main", PageOrigin::local());
    ASSERT_TRUE(std::holds_alternative<Refusal>(decision)) << command;
    EXPECT_EQ(std::get<Refusal>(decision).message, std::string("Command ") + command + " not allowed by ACL");
  }
}

}  // namespace
}  // namespace virel
