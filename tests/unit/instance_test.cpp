// One client per profile: what a later launch and the running client say to each other, and what
// the shell does on either side.
#include "core/startup/instance.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace virel {
namespace {

TEST(InstanceMessages, RequestsAndRepliesReadBackAsWritten) {
  // The four requests are the four combinations of the two fields, so a field that gets lost, or
  // that disturbs how the other is read, shows up.
  const InstanceRequest requests[] = {{}, {.forget_permissions = true}, {.startup_id = "openbox/virel/1234-0-host_TIME56"},
                                      {.forget_permissions = true, .startup_id = "id"}};
  for (const InstanceRequest& request : requests) {
    auto read = parse_instance_request(instance_request_text(request));
    ASSERT_TRUE(read) << instance_request_text(request);
    EXPECT_EQ(read->forget_permissions, request.forget_permissions);
    EXPECT_EQ(read->startup_id, request.startup_id);
  }
  for (const bool forgot : {false, true}) {
    auto read = parse_instance_reply(instance_reply_text({.forgot = forgot}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->forgot, forgot);
  }
}

TEST(InstanceMessages, WhatIsNoRequestIsRefusedAndStrangeIdsDropped) {
  // A request must open with a complete activate line: the bare word lacks its newline, and in the
  // third text another line comes first. The last view is given its length, 8 letters plus a NUL
  // and a newline, because a view made from the plain literal would stop at the NUL and merely
  // repeat the second case.
  for (const std::string_view junk : {std::string_view(""), std::string_view("activate"), std::string_view("hello\nactivate\n"),
                                      std::string_view("activate\0\n", 10)}) {
    EXPECT_FALSE(parse_instance_request(junk)) << junk;
  }
  // An unknown line is otherwise skipped, as the next request shows, so what refuses this text is
  // its size: 10 bytes over the limit.
  EXPECT_FALSE(parse_instance_request("activate\n" + std::string(kInstanceMessageLimit, 'x') + "\n"));
  EXPECT_FALSE(parse_instance_reply("forgot\n"));

  // A newer client's lines are skipped; an id that could carry anything else is not passed on.
  auto request = parse_instance_request("activate\nsomething-new\nstartup-id=a b\n");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->startup_id, "");
  // The writer guards the id too. A newline inside it would start a line of its own, so the whole
  // id is left out and the plain request remains.
  EXPECT_EQ(instance_request_text({.startup_id = "x\ny"}), "activate\n");
}

TEST(InstanceMessages, TheNameFollowsTheProfileAndStaysShort) {
  const std::string a = instance_name("cn.tarvelin.virel", "/home/ada/.local/share/cn.tarvelin.virel");
  EXPECT_EQ(a, instance_name("cn.tarvelin.virel", "/home/ada/.local/share/cn.tarvelin.virel"));
  EXPECT_NE(a, instance_name("cn.tarvelin.virel", "/home/bob/.local/share/cn.tarvelin.virel"));
  EXPECT_TRUE(a.starts_with("cn.tarvelin.virel-")) << a;
  EXPECT_EQ(a.size(), std::string("cn.tarvelin.virel-").size() + 16);
  // The 103 characters of the first argument are cut to 64; a hyphen and the 16 characters that
  // depend on the profile follow, 81 in total.
  const std::string odd = instance_name(std::string(100, 'x') + "/\\:", "p");
  EXPECT_EQ(odd.size(), 64u + 1 + 16);
  EXPECT_EQ(odd.find_first_of("/\\:"), std::string::npos) << odd;
}

TEST(Instance, ALaterLaunchHandsOverAndOpensNothing) {
  testing::ShellFixture fixture;
  // A reply from this callback plays the client that already holds the profile.
  fixture.platform.running_client = [](const InstanceRequest&) -> Result<std::optional<InstanceReply>> {
    return std::optional<InstanceReply>(InstanceReply{.forgot = true});
  };
  // This shell is built by hand so that its launch options can ask to forget the permissions,
  // which must then arrive in the handed request.
  Shell shell(Builder::with_defaults().launch({.forget_permissions = true}), ApplicationContext{fixture.shell->context()},
              fixture.platform, nullptr);
  ASSERT_TRUE(shell.build());
  // Handing over counts as success: build, ready and run must go through as in a normal start,
  // with exit code 0 and no window created.
  ASSERT_TRUE(shell.ready());
  EXPECT_TRUE(fixture.platform.created.empty()) << "a window opened";
  EXPECT_EQ(shell.run(), 0);
  ASSERT_TRUE(fixture.platform.handed_request);
  EXPECT_TRUE(fixture.platform.handed_request->forget_permissions);
  EXPECT_EQ(fixture.platform.claimed_profile, "/home/user/.local/share/cn.tarvelin.virel");
}

TEST(Instance, ARunningClientThatDoesNotAnswerIsAFailedStart) {
  testing::ShellFixture fixture;
  fixture.platform.running_client = [](const InstanceRequest&) -> Result<std::optional<InstanceReply>> {
    return Error{"it did not answer within 10 seconds"};
  };
  auto built = fixture.shell->build();
  ASSERT_FALSE(built);
  // The callback's own text says "did not answer", so the words looked for here must come from the
  // shell's message and not from the error passed through.
  EXPECT_NE(built.error().message.find("does not answer"), std::string::npos) << built.error().message;
}

TEST(Instance, TheRunningClientBringsMainToTheFrontAndForgetsWhenAsked) {
  testing::ShellFixture fixture;
  ASSERT_TRUE(fixture.shell->build());
  ASSERT_TRUE(fixture.shell->ready());
  const std::string decisions = "/home/user/.local/share/cn.tarvelin.virel/permissions.json";
  // Only the presence of this file matters to the test. It is planted after start-up, so that only
  // the later launches can be what removes it.
  fixture.platform.memory_files.files[decisions] = "{}";
  ASSERT_TRUE(fixture.platform.later_launch);

  // The plain launch has to come first: it shows that the file survives, and the second launch
  // then has something to forget.
  const InstanceReply plain = fixture.platform.later_launch({.startup_id = "id-1"});
  EXPECT_FALSE(plain.forgot);
  EXPECT_TRUE(fixture.platform.memory_files.files.contains(decisions));
  const InstanceReply forgetting = fixture.platform.later_launch({.forget_permissions = true});
  EXPECT_TRUE(forgetting.forgot);
  EXPECT_FALSE(fixture.platform.memory_files.files.contains(decisions));

  auto* main = dynamic_cast<testing::RecordingWindow*>(fixture.shell->find_shell_window("main")->native());
  auto* side = dynamic_cast<testing::RecordingWindow*>(fixture.shell->find_shell_window("side")->native());
  // Both launches present the main window, in order, and the one without a startup id passes an
  // empty string.
  EXPECT_EQ(main->presented, (std::vector<std::string>{"id-1", ""}));
  EXPECT_TRUE(side->presented.empty());
}

}  // namespace
}  // namespace virel
