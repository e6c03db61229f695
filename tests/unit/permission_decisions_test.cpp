/*
 * Checks the text form of remembered permission answers on its way from remember through serialize
 * and parse to find. The written text is compared byte for byte, so a change in key order,
 * spelling or the final newline shows up here. Parsing is strict about structure and answer
 * values, where one fault refuses the whole text, but lenient about permission kinds it does not
 * know.
 */
#include "core/policy/permission_decisions.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(PermissionDecisions, RoundTripsThroughTheFileText) {
  PermissionDecisions decisions;
  decisions.remember("https://virel.tarvelin.cn", SitePermission::camera, PermissionAnswer::allow);
  decisions.remember("https://virel.tarvelin.cn", SitePermission::microphone, PermissionAnswer::deny);
  decisions.remember("virel://localhost", SitePermission::notifications, PermissionAnswer::allow);
  decisions.remember("https://a.test", SitePermission::pointer_lock, PermissionAnswer::deny);
  decisions.remember("https://a.test", SitePermission::pointer_lock, PermissionAnswer::allow);  // a later answer wins

  const std::string text = decisions.serialize();
  // Origins are not written in the order they were remembered: a.test came last and stands first.
  // Its two answers for one kind leave a single entry.
  EXPECT_EQ(text,
            R"({"version":1,"origins":{"https://a.test":{"pointer-lock":"allow"},)"
            R"("https://virel.tarvelin.cn":{"camera":"allow","microphone":"deny"},)"
            R"("virel://localhost":{"notifications":"allow"}}})"
            "\n");
  auto parsed = PermissionDecisions::parse(text);
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->find("https://virel.tarvelin.cn", SitePermission::camera), PermissionAnswer::allow);
  EXPECT_EQ(parsed->find("https://virel.tarvelin.cn", SitePermission::microphone), PermissionAnswer::deny);
  EXPECT_EQ(parsed->find("https://a.test", SitePermission::pointer_lock), PermissionAnswer::allow);
  // No answer is distinct from a refusal, so a caller can tell that it still has to ask. Origins
  // match as a whole, so one that merely begins like a remembered origin finds nothing.
  EXPECT_EQ(parsed->find("https://a.test", SitePermission::camera), std::nullopt);
  EXPECT_EQ(parsed->find("https://virel.tarvelin.cn.evil.test", SitePermission::camera), std::nullopt);
  EXPECT_EQ(parsed->serialize(), text);
}

TEST(PermissionDecisions, EveryKindHasAFileName) {
  // The list is kept by hand, so a new kind is covered only once it is added here. Mapping each
  // name back also catches two kinds that share a name.
  for (SitePermission kind : {SitePermission::camera, SitePermission::microphone, SitePermission::screen,
                              SitePermission::notifications, SitePermission::geolocation, SitePermission::pointer_lock,
                              SitePermission::media_keys, SitePermission::storage_access, SitePermission::clipboard}) {
    EXPECT_EQ(permission_kind_named(permission_kind_name(kind)), kind) << permission_kind_name(kind);
  }
  EXPECT_EQ(permission_kind_named("unknown"), std::nullopt);
}

TEST(PermissionDecisions, DamagedFilesAreRefused) {
  // The rows fail at different depths: JSON syntax, the top-level type, the version's presence,
  // type and value, the shape of the origins, and single answers. Empty text is refused too and
  // does not count as an empty set of decisions.
  const char* damaged[] = {
      "",
      "{",
      R"({"version":1,"origins":{"https://a.test":{"camera":"allow"})",  // cut off by a crash
      "null",
      "[]",
      R"({"origins":{}})",
      R"({"version":2,"origins":{}})",
      R"({"version":"1","origins":{}})",
      R"({"version":1})",
      R"({"version":1,"origins":[]})",
      R"({"version":1,"origins":{"https://a.test":"allow"}})",
      R"({"version":1,"origins":{"https://a.test":{"camera":"yes"}}})",
      R"({"version":1,"origins":{"https://a.test":{"camera":true}}})",
      R"({"version":1,"origins":{"":{"camera":"allow"}}})",
      "\xff\xfe{}",
  };
  for (const char* text : damaged) EXPECT_FALSE(PermissionDecisions::parse(text)) << text;
}

TEST(PermissionDecisions, KindsOfANewerClientAreSkipped) {
  // Only an unknown kind is passed over; an unknown answer such as "yes" for a known kind refuses
  // the text, as the test above shows.
  auto parsed = PermissionDecisions::parse(
      R"({"version":1,"origins":{"https://a.test":{"camera":"allow","telepathy":"allow"}}})");
  ASSERT_TRUE(parsed) << parsed.error().message;
  EXPECT_EQ(parsed->find("https://a.test", SitePermission::camera), PermissionAnswer::allow);
}

}  // namespace
}  // namespace virel
