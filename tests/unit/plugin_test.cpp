/*
 * Checks that the table of built-in plugins and the shipped permission manifests agree, then
 * drives run_command with a small plugin built from two commands. The first test looks up each
 * plugin's manifest and each command's allow permission. The second passes six calls with one
 * recording callback, so immediate answers, errors and a delayed reply end up in a single list
 * whose order is compared too.
 */
#include "core/bridge/plugin.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/access/command_name.h"
#include "plugins/builtin_plugins.h"
#include "shell_fixture.h"

namespace virel {
namespace {

// Every handler of the plugin table carries a command of its own manifest, once.
TEST(BuiltinPlugins, EveryHandlerNamesACommandOfItsManifest) {
  const OwnedAccessRules rules = std::move(testing::load_shipped_access_rules()).value();
  std::vector<std::string_view> names;
  for (const BuiltinPlugin& plugin : builtin_plugin_table()) {
    names.push_back(plugin.name);
    const PermissionManifest* manifest = find_manifest(rules.rules().manifests, plugin_manifest_key(plugin.name));
    ASSERT_NE(manifest, nullptr) << plugin.name;
    std::set<std::string_view> seen;
    for (const ManifestPlugin::Command& command : plugin.commands) {
      EXPECT_TRUE(seen.insert(command.name).second) << plugin.name << " " << command.name << " twice";
      // Exactly one of the two handler kinds must be set: with both null or both set the two
      // comparisons are equal, and the check fails.
      EXPECT_TRUE((command.handler == nullptr) != (command.later_handler == nullptr)) << command.name;
      const Permission* allow =
          find_permission(*manifest, permission_identifier(PermissionEffect::allow, command.name));
      ASSERT_NE(allow, nullptr) << plugin.name << " has no command " << command.name;
      // The allow permission must open this one command and no other, or granting it would let
      // more through than its name says.
      ASSERT_EQ(allow->allowed_commands.size(), 1u);
      EXPECT_EQ(allow->allowed_commands[0], command.name);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"path", "event", "window", "webview", "app", "resources", "image",
                                                   "menu"}));
}

// A plugin that answers one command at once and one later, when the test lets it.
CommandReply* g_pending = nullptr;
Result<CommandValue> now(const Invocation& call) { return Json(call.args.serialize()); }
// The reply is moved to the heap because the handler returns before it is answered; the test calls
// it afterwards and then deletes it.
void later(const Invocation&, CommandReply reply) { g_pending = new CommandReply(std::move(reply)); }
constexpr ManifestPlugin::Command kCommands[] = {{"name", &now}, {"version", nullptr, &later}};

TEST(RunCommand, DispatchesToThePluginOfTheNameAndAnswersNowOrLater) {
  testing::ShellFixture fixture;
  ASSERT_TRUE(fixture.shell->build());
  ASSERT_TRUE(fixture.shell->ready());
  ManifestPlugin app("app", fixture.rules.rules(), kCommands);
  Plugin* plugins[] = {&app};
  const CallSite site{*fixture.shell, *fixture.shell->find_shell_window("main"), "main", fixture.shell->plugin_platform()};
  const AdmittingGrants none;
  std::vector<std::string> answers;
  const auto record = [&](Result<CommandValue> result) {
    answers.push_back(result ? std::get<Json>(*result).serialize() : "error: " + result.error().message);
  };
  const Json args = Json::Object{{"a", 1}};
  // The handler serializes the arguments to text and returns that text as a JSON string, so
  // record's own serialize() quotes it again: {"a":1} is expected as "{\"a\":1}".
  run_command(PluginCall{"app", "name", none}, args, {}, plugins, site, record);
  run_command(PluginCall{"app", "version", none}, args, {}, plugins, site, record);
  // Neither this name nor the next is in kCommands, yet the expected messages differ: "not
  // available in this client yet" here, "not found" there.
  run_command(PluginCall{"app", "bundle_type", none}, args, {}, plugins, site, record);
  run_command(PluginCall{"app", "nothing_like_it", none}, args, {}, plugins, site, record);
  run_command(PluginCall{"tray", "new", none}, args, {}, plugins, site, record);
  run_command(ApplicationCall{"my_command"}, args, {}, plugins, site, record);
  ASSERT_NE(g_pending, nullptr);
  (*g_pending)(Json("later"));
  delete g_pending;
  // The version call was made second, but its answer comes last, since nothing is recorded for it
  // until g_pending is called.
  EXPECT_EQ(answers, (std::vector<std::string>{
                         R"("{\"a\":1}")",
                         "error: plugin:app|bundle_type is not available in this client yet",
                         "error: Command nothing_like_it not found",
                         "error: Command new not found",
                         "error: Command my_command not found",
                         R"("later")",
                     }));
}

}  // namespace
}  // namespace virel
