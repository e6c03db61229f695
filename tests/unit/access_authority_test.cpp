/*
 * Checks which grants AccessAuthority returns for a command, given the window, the webview and the
 * origin of the calling page. Most tests build small rule tables with AccessRulesBuilder, wrap
 * them in an authority and compare the number of admitting grants, where none means refused.
 * Others take the rules compiled into the application, whose tables are found through a hash
 * index, and set them beside the same kind of rules searched without one. Both ways of lookup have
 * to give the same decisions, even when a slot of the index is wrong.
 */
#include "core/access/access_authority.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/startup/app_context.h"
#include "gen/access_rules_builder.h"
#include "shipped_access_rules.h"

namespace virel {
namespace {

// The parse result is dereferenced unchecked, so pass only addresses that Url::parse accepts.
PageOrigin remote(const char* address) { return PageOrigin::remote(*Url::parse(address)); }

// Moves the rules out of the build result. The tests keep them in a local for as long as an
// authority works on them.
OwnedAccessRules build(AccessRulesBuilder& builder) {
  auto built = builder.build();
  EXPECT_TRUE(built) << built.error().message;
  return std::move(built).value();
}

// One call of resolve and its expected outcome. The outcome is a count rather than a yes or no, so
// a grant admitted twice fails as well.
struct ResolveCase {
  const char* what;
  const char* command;
  const char* window;
  const char* webview;
  PageOrigin origin;
  std::size_t admitted;  // how many grants admit it; 0: refused
};

void expect_resolved(const AccessAuthority& authority, const std::vector<ResolveCase>& cases) {
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(authority.resolve(c.command, c.window, c.webview, c.origin).size(), c.admitted) << c.what;
  }
}

// An index of `table` made as the generator makes one: the first seed that gives every name a slot
// of its own, here among 64.
CommandIndex index_of(std::span<const CommandGrantEntry> table, std::vector<std::uint16_t>& slots) {
  // Ends only when a seed fits, so the names must be distinct and no more than the 64 slots: two
  // equal names would collide under every seed.
  for (std::uint64_t seed = 1;; ++seed) {
    // Clears what the previous seed left behind, including the slot that was overwritten when two
    // names collided.
    slots.assign(64, 0);
    bool placed = true;
    for (std::size_t i = 0; i < table.size() && placed; ++i) {
      std::uint16_t& slot = slots[command_slot(seed, slots.size(), table[i].command)];
      placed = slot == 0;
      // Stores the position plus one, because 0 marks a free slot: entry 0 is written as 1.
      slot = static_cast<std::uint16_t>(i + 1);
    }
    // The slots live in the caller's vector, which is why it is passed in; keep it alive and
    // unchanged while the index is in use.
    if (placed) return {seed, slots};
  }
}

TEST(AccessAuthority, AMatchingDenyEntryWinsOverAGrant) {
  AccessRulesBuilder builder;
  // The grant lets every window in, yet a local call to greet is refused: the deny entry without
  // an address covers local pages, whatever its labels. A page at ok.test is outside that entry,
  // so the remote grant still admits it.
  builder.grant("greet", {.window_labels = {"*"}})
      .grant("greet", {.remote_address = "https://*", .window_labels = {"*"}})
      .deny("greet", {.window_labels = {"never-matches"}})  // labels do not matter to a deny entry
      .grant("wave", {.window_labels = {"*"}})
      .grant("wave", {.remote_address = "https://*", .window_labels = {"*"}})
      .deny("wave", {.remote_address = "https://evil.test", .window_labels = {"*"}})
      .deny("wave", {.remote_address = "https://worse.test", .window_labels = {"*"}});  // one context suffices
  const OwnedAccessRules rules = build(builder);
  // The same decisions whether the tables are searched or found through an index, as the build's are.
  std::vector<std::uint16_t> grant_slots;
  std::vector<std::uint16_t> deny_slots;
  // A copy with only the two indexes replaced, so both runs read the same entries and can differ
  // only in how they find them.
  AccessRules indexed = rules.rules();
  indexed.grant_index = index_of(indexed.grants, grant_slots);
  indexed.deny_index = index_of(indexed.denies, deny_slots);
  // The cast gives both pointers one type; without it the element type of the braced list cannot
  // be deduced.
  for (const AccessRules* tables : {&rules.rules(), static_cast<const AccessRules*>(&indexed)}) {
    expect_resolved(AccessAuthority(*tables), {
                                 {"local deny", "greet", "main", "main", PageOrigin::local(), 0},
                                 {"local deny, remote page", "greet", "main", "main", remote("https://ok.test"), 1},
                                 {"remote deny", "wave", "main", "main", remote("https://evil.test"), 0},
                                 {"remote deny, second context", "wave", "main", "main", remote("https://worse.test"), 0},
                                 {"remote deny, other remote page", "wave", "main", "main", remote("https://ok.test"), 1},
                                 {"remote deny, local page", "wave", "main", "main", PageOrigin::local(), 1},
                             });
  }
}

TEST(AccessAuthority, AGrantAdmitsByItsOriginContextAndEitherLabel) {
  AccessRulesBuilder builder;
  // Either label is enough: window "main" passes with any webview, and webview "embed-1" passes in
  // window "other". Each pattern is held against its own kind of label, so window "embed-1" with
  // webview "main" gets nothing.
  builder.grant("plugin:a|local", {.window_labels = {"main"}, .webview_labels = {"embed-*"}})
      .grant("plugin:a|remote", {.remote_address = "https://*.tarvelin.cn", .window_labels = {"main"}});
  const OwnedAccessRules rules = build(builder);
  const AccessAuthority authority(rules.rules());
  expect_resolved(authority, {
                                 {"window pattern", "plugin:a|local", "main", "main", PageOrigin::local(), 1},
                                 {"webview pattern alone", "plugin:a|local", "other", "embed-1", PageOrigin::local(), 1},
                                 {"neither pattern", "plugin:a|local", "other", "other", PageOrigin::local(), 0},
                                 {"labels are not swapped", "plugin:a|local", "embed-1", "main", PageOrigin::local(), 0},
                                 {"local grant, remote page", "plugin:a|local", "main", "main", remote("http://127.0.0.1:8080"), 0},
                                 {"remote grant, matching page", "plugin:a|remote", "main", "main", remote("https://virel.tarvelin.cn/x"), 1},
                                 {"remote grant, other scheme", "plugin:a|remote", "main", "main", remote("http://virel.tarvelin.cn"), 0},
                                 {"remote grant, port", "plugin:a|remote", "main", "main", remote("https://virel.tarvelin.cn:8443"), 0},
                                 {"remote grant, lookalike", "plugin:a|remote", "main", "main", remote("https://tarvelin.cn.evil.test"), 0},
                                 {"remote grant, local page", "plugin:a|remote", "main", "main", PageOrigin::local(), 0},
                                 {"name is a prefix", "plugin:a|loca", "main", "main", PageOrigin::local(), 0},
                                 {"name is longer", "plugin:a|locall", "main", "main", PageOrigin::local(), 0},
                                 {"empty name", "", "main", "main", PageOrigin::local(), 0},
                             });
}

TEST(AccessAuthority, ReturnsCopiesOfTheAdmittingGrantsInStoredOrder) {
  // Eleven grants, of which the even ones admit window "wide": more than fit inline.
  AccessRulesBuilder builder;
  for (int i = 0; i <= 10; ++i) {
    // The first pattern decides for window "wide": w* on even numbers, x* on odd ones. The second
    // is a tag that tells the grants apart in the result.
    builder.grant("plugin:a|many", {.window_labels = {i % 2 == 0 ? "w*" : "x*", "grant-" + std::to_string(i)}});
  }
  const OwnedAccessRules rules = build(builder);
  const AccessAuthority authority(rules.rules());

  const AdmittingGrants grants = authority.resolve("plugin:a|many", "wide", "", PageOrigin::local());
  // Six grants admit the window. Should the inline capacity ever reach six, this stops the test,
  // which would otherwise no longer cover the larger case; add more grants then.
  ASSERT_GT(grants.size(), AdmittingGrants::kInline);
  std::vector<std::string> admitted;
  for (const CommandGrant& grant : grants) admitted.emplace_back(grant.window_labels[1].source);
  EXPECT_EQ(admitted, (std::vector<std::string>{"grant-0", "grant-2", "grant-4", "grant-6", "grant-8", "grant-10"}));

  // This window name matches neither w* nor x*, so only the exact second pattern of grant 3 can
  // admit it.
  const AdmittingGrants one = authority.resolve("plugin:a|many", "grant-3", "", PageOrigin::local());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].window_labels[1].source, "grant-3");
}

TEST(AccessAuthority, FindsEveryStoredCommandAndNoNearMiss) {
  // Rules built at run time are searched: the search skips the prefix that a name shares with both
  // bounds, and names of one plugin share long ones. The build's rules go through their perfect-hash
  // index: a near miss may land on a stored name's slot. So every stored name and its neighbours in
  // byte order are worth trying, in both.
  auto shipped = testing::load_shipped_access_rules();
  ASSERT_TRUE(shipped) << shipped.error().message;
  const AccessRules& compiled = generated::compiled_app().access_rules;
  // Without slots the second source would not exercise the index at all, and the test would pass
  // without testing it.
  ASSERT_FALSE(compiled.grant_index.slots.empty()) << "the build wrote no index of the grant table";
  const std::vector<std::pair<const char*, const AccessRules*>> sources = {{"searched", &shipped->rules()},
                                                                           {"indexed", &compiled}};
  for (const auto& [how, rules] : sources) {
    const AccessAuthority authority(*rules);
    std::set<std::string> stored;
    for (const CommandGrantEntry& entry : rules->grants) stored.emplace(entry.command);
    for (const std::string& command : stored) {
      EXPECT_EQ(authority.resolve(command, "main", "main", PageOrigin::local()).size(), 1u) << how << " " << command;
      // Neighbours by length: one byte short, one byte longer, a NUL at the end, a byte in front,
      // the first eight bytes, and the name doubled.
      std::vector<std::string> near = {command.substr(0, command.size() - 1), command + "_", command + '\0',
                                       "x" + command, command.substr(0, 8), command + command};
      // Moves one byte up or down at the start, at offset 8, in the middle and at the end, giving
      // names that sort close by. Offset 8 is written to, so each stored name must have at least
      // nine bytes.
      for (std::size_t at : {std::size_t{0}, std::size_t{8}, command.size() / 2, command.size() - 1}) {
        for (int step : {-1, 1}) {
          std::string changed = command;
          changed[at] = static_cast<char>(changed[at] + step);
          near.push_back(changed);
        }
      }
      for (const std::string& other : near) {
        // A changed name can happen to be another stored command, which is rightly admitted.
        if (stored.contains(other)) continue;
        EXPECT_TRUE(authority.resolve(other, "main", "main", PageOrigin::local()).empty()) << how << " " << other;
      }
    }
    // The length is given because a view made from the bare literal would stop at the first NUL
    // and be empty.
    for (const std::string_view other : {std::string_view(), std::string_view("\0\0\0\0\0\0\0\0\0", 9)}) {
      EXPECT_TRUE(authority.resolve(other, "main", "main", PageOrigin::local()).empty()) << how;
    }
  }
}

// An index whose slots point at the wrong entry, or past the end of the table, finds nothing: the
// name stored at the slot decides.
TEST(AccessAuthority, ADamagedIndexFindsNothingWrong) {
  const AccessRules& compiled = generated::compiled_app().access_rules;
  ASSERT_GE(compiled.grants.size(), 2u);
  const std::string_view first = compiled.grants[0].command;
  const std::string_view second = compiled.grants[1].command;
  // Slots hold the position plus one. So 2 names the second entry, the table size plus one lies
  // just past the last, and 0xFFFF is the largest value a slot can hold.
  for (const std::uint16_t stored : {std::uint16_t{2}, static_cast<std::uint16_t>(compiled.grants.size() + 1),
                                     std::uint16_t{0xFFFF}}) {
    // All slots hold the same value, so whichever one the seed picks for a name, the lookup reads
    // this value.
    const std::vector<std::uint16_t> slots(8, stored);
    AccessRules damaged = compiled;
    damaged.grant_index = {compiled.grant_index.seed, slots};
    const AccessAuthority authority(damaged);
    EXPECT_TRUE(authority.resolve(first, "main", "main", PageOrigin::local()).empty()) << stored;
    // With 2 the slot happens to be right for the second command, which is found, while the first
    // meets a different name there and is refused. The other two values lead to no entry, so both
    // commands are refused.
    EXPECT_EQ(authority.resolve(second, "main", "main", PageOrigin::local()).size(), stored == 2 ? 1u : 0u) << stored;
  }
}

}  // namespace
}  // namespace virel
