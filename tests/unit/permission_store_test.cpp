#include "core/policy/permission_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_desktop.h"

namespace virel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kFile = "/home/ada/.local/share/cn.tarvelin.virel/permissions.json";
constexpr const char* kAside = "/home/ada/.local/share/cn.tarvelin.virel/permissions.json.damaged";
constexpr const char* kSite = "https://virel.tarvelin.cn";
constexpr const char* kRemembered = R"({"version":1,"origins":{"https://virel.tarvelin.cn":{"camera":"allow"}}})"
                                    "\n";

// An asked decision about `kinds` of `origin`, as the policy makes one.
PermissionDecision asked(std::vector<SitePermission> kinds, std::string origin = kSite) {
  return {PermissionOutcome::ask, std::move(origin), std::move(kinds)};
}

struct StoreFixture {
  SayLine recorder(std::vector<std::string>& lines) {
    return [&lines](const std::string& line) { lines.push_back(line); };
  }
  PermissionStores stores(bool forget) {
    return PermissionStores(files, {forget, recorder(errors), recorder(output)});
  }

  testing::MemoryFiles files;
  std::vector<std::string> errors;
  std::vector<std::string> output;
};

// What a window finds in the profile's file, what it says about it, and where the file is after.
TEST(PermissionStore, AFileThatCannotServeIsSetAsideWithOneLineAndForgotten) {
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nothing: no file
    bool unreadable;
    std::optional<PermissionAnswer> camera;
    const char* complaint;  // nullptr: none
  };
  const Case cases[] = {
      {"no file yet", std::nullopt, false, std::nullopt, nullptr},
      {"a good file", kRemembered, false, PermissionAnswer::allow, nullptr},
      {"cut off by a crash", R"({"version":1,"origins":{"https://virel.tarvelin.cn":{"camera":"al)", false,
       std::nullopt, "permissions.json: is damaged (not JSON"},
      {"a newer version", R"({"version":2,"origins":{}})", false, std::nullopt, "is damaged (not version 1"},
      {"larger than 1 MiB", std::string(PermissionStore::kFileLimit + 1, ' '), false, std::nullopt,
       "is larger than 1048576 bytes"},
      {"unreadable", kRemembered, true, std::nullopt, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture fixture;
    if (c.text) fixture.files.files[kFile] = *c.text;
    if (c.unreadable) fixture.files.unreadable.insert(kFile);
    PermissionStores stores = fixture.stores(false);
    PermissionStore& store = stores.persistent(kFile);
    EXPECT_EQ(store.decisions().find(kSite, SitePermission::camera), c.camera);
    EXPECT_EQ(store.decisions().find(kSite, SitePermission::camera), c.camera);  // read once
    EXPECT_EQ(fixture.files.reads, 1u);
    EXPECT_EQ(fixture.files.writes, 0u);
    if (c.complaint == nullptr) {
      EXPECT_THAT(fixture.errors, IsEmpty());
      EXPECT_FALSE(fixture.files.files.contains(kAside));
      continue;
    }
    ASSERT_EQ(fixture.errors.size(), 1u);
    EXPECT_THAT(fixture.errors[0], HasSubstr(c.complaint));
    EXPECT_THAT(fixture.errors[0], HasSubstr(std::string("set aside as ") + kAside + ", permissions will be asked again"));
    EXPECT_EQ(fixture.files.files.at(kAside), *c.text);
    EXPECT_FALSE(fixture.files.files.contains(kFile));
    // The person is asked again, and the new answer makes a new file.
    store.remember(asked({SitePermission::camera}), PermissionAnswer::deny);
    EXPECT_EQ(fixture.files.files.at(kFile),
              R"({"version":1,"origins":{"https://virel.tarvelin.cn":{"camera":"deny"}}})" "\n");
  }
}

TEST(PermissionStore, AFileThatCannotBeSetAsideIsSaidSo) {
  StoreFixture fixture;
  fixture.files.unreadable.insert(kFile);  // and not there to rename
  PermissionStores stores = fixture.stores(false);
  EXPECT_TRUE(stores.persistent(kFile).decisions().empty());
  ASSERT_EQ(fixture.errors.size(), 1u);
  EXPECT_THAT(fixture.errors[0], HasSubstr("and it cannot be set aside (cannot rename"));
  EXPECT_THAT(fixture.errors[0], HasSubstr("permissions will be asked again"));
}

// Each answer that changes what is remembered replaces the file once; one that changes nothing, or
// is about the screen, writes nothing.
TEST(PermissionStore, WritesOnceForEachAnswerThatChangesIt) {
  StoreFixture fixture;
  fixture.files.files[kFile] = kRemembered;
  PermissionStores stores = fixture.stores(false);
  PermissionStore& store = stores.persistent(kFile);
  struct Step {
    PermissionDecision decision;
    PermissionAnswer answer;
    unsigned writes;  // after it
  };
  const Step steps[] = {
      {asked({SitePermission::microphone}), PermissionAnswer::allow, 1},
      {asked({SitePermission::microphone}), PermissionAnswer::allow, 1},  // the same answer again
      {asked({SitePermission::screen}), PermissionAnswer::allow, 1},
      {asked({SitePermission::geolocation, SitePermission::screen}, "https://a.test"), PermissionAnswer::deny, 2},
      {asked({SitePermission::microphone}), PermissionAnswer::deny, 3},  // a changed mind
  };
  for (const Step& step : steps) {
    store.remember(step.decision, step.answer);
    EXPECT_EQ(fixture.files.writes, step.writes) << permission_kind_name(step.decision.asked[0]);
  }
  EXPECT_EQ(fixture.files.reads, 1u);
  EXPECT_EQ(fixture.files.files.at(kFile),
            R"({"version":1,"origins":{"https://a.test":{"geolocation":"deny"},)"
            R"("https://virel.tarvelin.cn":{"camera":"allow","microphone":"deny"}}})" "\n");
  EXPECT_THAT(fixture.errors, IsEmpty());
}

TEST(PermissionStore, AnAnswerThatCannotBeWrittenIsKeptForTheLaunch) {
  StoreFixture fixture;
  fixture.files.refuse_writes = true;
  PermissionStores stores = fixture.stores(false);
  PermissionStore& store = stores.persistent(kFile);
  store.remember(asked({SitePermission::camera}), PermissionAnswer::allow);
  EXPECT_EQ(store.decisions().find(kSite, SitePermission::camera), PermissionAnswer::allow);
  EXPECT_THAT(fixture.errors,
              ElementsAre(HasSubstr("virel: cannot remember the answer to a permission request: cannot write")));
}

// --forget-permissions: each profile's file goes once per launch, when the profile is first used,
// before anything is read; the profile starts with no answers, and says so when there was a file.
TEST(PermissionStore, ForgettingRemovesEachProfilesFileOncePerLaunch) {
  const std::string other = "/srv/profiles/b/permissions.json";
  StoreFixture fixture;
  fixture.files.files[kFile] = kRemembered;
  fixture.files.files[other] = kRemembered;
  PermissionStores stores = fixture.stores(true);
  PermissionStore& store = stores.persistent(kFile);
  EXPECT_FALSE(fixture.files.files.contains(kFile));
  EXPECT_THAT(fixture.output, ElementsAre(std::string("virel: forgot the answers to permission requests (") + kFile + ")"));
  EXPECT_TRUE(store.decisions().empty());

  // A second window of the profile finds the answers given since, not a second forgetting.
  store.remember(asked({SitePermission::camera}), PermissionAnswer::deny);
  PermissionStore& again = stores.persistent(kFile);
  EXPECT_EQ(&again, &store);
  EXPECT_EQ(again.decisions().find(kSite, SitePermission::camera), PermissionAnswer::deny);
  EXPECT_TRUE(fixture.files.files.contains(kFile));
  EXPECT_EQ(fixture.output.size(), 1u);

  // Another profile is forgotten on its own first use; one without a file says nothing.
  stores.persistent(other);
  EXPECT_FALSE(fixture.files.files.contains(other));
  EXPECT_EQ(fixture.output.size(), 2u);
  stores.persistent("/srv/profiles/c/permissions.json");
  EXPECT_EQ(fixture.output.size(), 2u);
  EXPECT_THAT(fixture.errors, IsEmpty());
  // One look per profile to see whether there was a file, and no read of what was forgotten.
  EXPECT_EQ(fixture.files.reads, 3u);
}

TEST(PermissionStore, WithoutForgettingNothingIsRemoved) {
  StoreFixture fixture;
  fixture.files.files[kFile] = kRemembered;
  PermissionStores stores = fixture.stores(false);
  EXPECT_EQ(stores.persistent(kFile).decisions().find(kSite, SitePermission::camera), PermissionAnswer::allow);
  EXPECT_THAT(fixture.output, IsEmpty());
}

// A private window's session, and a profile without a folder, keep their answers in memory: the
// files are never touched, and each session has its own.
TEST(PermissionStore, InMemoryStoresTouchNoFile) {
  StoreFixture fixture;
  fixture.files.files[kFile] = kRemembered;
  PermissionStores stores = fixture.stores(true);
  PermissionStore& first = stores.in_memory("private:main");
  first.remember(asked({SitePermission::microphone}), PermissionAnswer::allow);
  EXPECT_EQ(first.decisions().find(kSite, SitePermission::microphone), PermissionAnswer::allow);
  EXPECT_EQ(first.decisions().find(kSite, SitePermission::camera), std::nullopt);  // not the profile's
  EXPECT_EQ(&stores.in_memory("private:main"), &first);
  EXPECT_TRUE(stores.in_memory("private:side").decisions().empty());
  EXPECT_FALSE(first.persistent());
  EXPECT_EQ(fixture.files.reads, 0u);
  EXPECT_EQ(fixture.files.writes, 0u);
  EXPECT_EQ(fixture.files.files.at(kFile), kRemembered);  // not forgotten either
}

TEST(PermissionStore, TheFileIsInTheWindowsDataFolder) {
  WindowRecord plain;
  WindowRecord own;
  own.data_directory = "/srv/profiles/b";
  struct Case {
    const WindowRecord& record;
    std::optional<std::string> local_data;
    const PathRules& rules;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {plain, "/home/ada/.local/share", posix_path_rules(), kFile},
      {plain, "C:\\Users\\ada\\AppData\\Local", windows_path_rules(),
       "C:\\Users\\ada\\AppData\\Local\\cn.tarvelin.virel\\permissions.json"},
      {own, "/home/ada/.local/share", posix_path_rules(), "/srv/profiles/b/permissions.json"},
      {own, std::nullopt, posix_path_rules(), "/srv/profiles/b/permissions.json"},
      {plain, std::nullopt, posix_path_rules(), std::nullopt},
      {plain, "", posix_path_rules(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(permission_decisions_path(c.record, c.local_data, "cn.tarvelin.virel", c.rules), c.file)
        << c.local_data.value_or("(none)");
  }
}

}  // namespace
}  // namespace virel
