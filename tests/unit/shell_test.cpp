#include "core/window/shell.h"

#include <gtest/gtest.h>

#include "core/startup/fatal.h"
#include "shell_fixture.h"

namespace virel {
namespace {

using testing::window_record;

TEST(Shell, ReadyCreatesTheConfiguredWindowsInOrderThenRunsTheHook) {
  WindowRecord hidden = window_record("later", "index.html");
  hidden.create = false;
  testing::ShellFixture fixture({window_record("main", "https://virel.tarvelin.cn/index.html"), hidden,
                                 window_record("side", "index.html")});
  std::vector<std::string> seen_by_hook;
  Shell shell(Builder::with_defaults().setup([&](App& app) {
    for (Window* window : app.windows()) seen_by_hook.emplace_back(window->label());
    return Result<void>();
  }),
              ApplicationContext{fixture.shell->context()}, fixture.platform, nullptr);
  ASSERT_TRUE(shell.build());
  ASSERT_TRUE(shell.ready());
  ASSERT_EQ(fixture.platform.created.size(), 2u);
  EXPECT_EQ(fixture.platform.created[0].start_address, "https://virel.tarvelin.cn/index.html");
  EXPECT_EQ(fixture.platform.created[1].start_address, "virel://localhost/index.html");
  EXPECT_EQ(seen_by_hook, (std::vector<std::string>{"main", "side"}));
  EXPECT_EQ(shell.find_window("side"), fixture.platform.created[1].window);
  EXPECT_EQ(shell.find_window("later"), nullptr);
  EXPECT_EQ(fixture.platform.created[0].window->origin(), "https://virel.tarvelin.cn");
  EXPECT_EQ(fixture.platform.created[1].window->origin(), "virel://localhost");
}

TEST(Shell, TheLoopEndsWhenTheLastWindowCloses) {
  testing::ShellFixture fixture;
  ASSERT_TRUE(fixture.shell->build());
  ASSERT_TRUE(fixture.shell->ready());
  fixture.shell->find_shell_window("side")->closed();
  EXPECT_FALSE(fixture.platform.quit_code);
  EXPECT_EQ(fixture.shell->windows().size(), 1u);
  fixture.shell->find_shell_window("main")->closed();
  EXPECT_EQ(fixture.platform.quit_code, 0);
  EXPECT_TRUE(fixture.shell->windows().empty());
}

// The system's request to end (a signal, a logout) reaches the shell through the engine setup.
TEST(Shell, EndingClosesEveryWindowInOrderThenTheLoopEndsWithZero) {
  for (const bool at_once : {false, true}) {
    testing::ShellFixture fixture;
    fixture.platform.log.close_at_once = at_once;
    ASSERT_TRUE(fixture.shell->build());
    ASSERT_TRUE(fixture.shell->ready());
    ASSERT_TRUE(fixture.platform.setup->close_all_windows);
    fixture.platform.setup->close_all_windows();
    EXPECT_EQ(fixture.platform.log.closes, (std::vector<std::string>{"main", "side"})) << "at once " << at_once;
    if (!at_once) {
      EXPECT_FALSE(fixture.platform.quit_code);  // nothing ends before the windows report closed()
      for (ShellWindow* window : fixture.shell->shell_windows()) window->closed();
    }
    EXPECT_EQ(fixture.platform.quit_code, 0) << "at once " << at_once;
    EXPECT_TRUE(fixture.shell->windows().empty());
  }
}

TEST(Shell, WithNoWindowTheLoopIsNotRun) {
  testing::ShellFixture fixture(std::vector<WindowRecord>{});
  ASSERT_TRUE(fixture.shell->build());
  ASSERT_TRUE(fixture.shell->ready());
  EXPECT_EQ(fixture.shell->run(), 0);
  EXPECT_FALSE(fixture.platform.ran);
}

TEST(Shell, FailuresOfTheLoopAWindowOrTheHookEndTheRun) {
  {
    testing::ShellFixture fixture;
    fixture.platform.refuse_loop = true;
    const RunOutcome outcome = run_shell(Builder::with_defaults(), ApplicationContext{fixture.shell->context()},
                                         fixture.platform, &builtin_plugins);
    ASSERT_TRUE(std::holds_alternative<BuildFailure>(outcome));
    EXPECT_EQ(std::get<BuildFailure>(outcome).message, "no loop here");
  }
  {
    testing::ShellFixture fixture;
    fixture.platform.refuse_window = "side";
    const RunOutcome outcome = run_shell(Builder::with_defaults(), ApplicationContext{fixture.shell->context()},
                                         fixture.platform, &builtin_plugins);
    ASSERT_TRUE(std::holds_alternative<SetupFailure>(outcome));
    EXPECT_EQ(std::get<SetupFailure>(outcome).message, "cannot create window side");
  }
  {
    testing::ShellFixture fixture;
    const RunOutcome outcome =
        run_shell(Builder::with_defaults().setup([](App&) { return Result<void>(Error{"hook failed"}); }),
                  ApplicationContext{fixture.shell->context()}, fixture.platform, &builtin_plugins);
    ASSERT_TRUE(std::holds_alternative<SetupFailure>(outcome));
    EXPECT_EQ(std::get<SetupFailure>(outcome).message, "hook failed");
  }
}

// A web view that fails after the loop started (an engine that builds it asynchronously) ends the
// client as a failed setup before the loop does: the same line and status.
TEST(Shell, ASetupThatFailsWhileTheLoopRunsEndsItAsAFailedSetup) {
  testing::ShellFixture fixture;
  ASSERT_TRUE(fixture.shell->build());
  ASSERT_TRUE(fixture.shell->ready());
  ::testing::internal::CaptureStderr();
  fixture.shell->setup_failed("cannot create the web view: the engine's environment failed\nat once");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to setup app: cannot create the web view: the engine's environment failed at once\n");
  EXPECT_EQ(fixture.platform.quit_code, kFatalExitStatus);
}

TEST(Shell, TitlesAreUtf8AndEventsReachThePageAsScripts) {
  testing::ShellFixture fixture;
  ASSERT_TRUE(fixture.shell->build());
  ASSERT_TRUE(fixture.shell->ready());
  Window* main = fixture.shell->find_window("main");
  ASSERT_TRUE(main->set_title("Virel 智慧课堂"));
  EXPECT_EQ(main->title(), "Virel 智慧课堂");
  EXPECT_FALSE(main->set_title("bad \xC3"));
  EXPECT_EQ(main->title(), "Virel 智慧课堂");

  fixture.shell->find_shell_window("main")->deliver(7, Json::Object{{"event", "resized"}, {"width", 1280}});
  ASSERT_EQ(fixture.platform.log.scripts.size(), 1u);
  EXPECT_EQ(fixture.platform.log.scripts[0], R"(window.__VIREL__ && window.__VIREL__.deliver(7, {"event":"resized","width":1280});)");
  // The bridge that every frame gets names this launch's endpoint and key.
  const std::string& bridge = fixture.platform.setup->bridge_script;
  EXPECT_NE(bridge.find("\"virel-ipc://localhost/\""), std::string::npos);
  EXPECT_NE(bridge.find(InvokeKey(fixture.platform.key).hex()), std::string::npos);
}

}  // namespace
}  // namespace virel
