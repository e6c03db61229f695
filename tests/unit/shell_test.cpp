/*
 * Runs Shell against a test platform that records what it is asked to do, so each case drives the
 * shell and then reads the recording. A shell is taken through build() and then ready(), after
 * which its windows can be looked up by label, or run_shell() does the whole run and returns its
 * outcome. Closings, end requests, late failures and answers to questions are fed in by hand, and
 * time moves only when a test advances the fake clock. Cases that need another builder make a
 * second shell from the fixture's context on the same platform.
 */
#include "core/window/shell.h"

#include <gtest/gtest.h>

#include "core/policy/permission_requests.h"
#include "core/policy/page_recovery.h"
#include "core/startup/fatal.h"
#include "shell_fixture.h"

namespace virel {
namespace {

using testing::window_record;

TEST(Shell, ReadyCreatesTheConfiguredWindowsInOrderThenRunsTheHook) {
  // A record with create set to false stays in the configuration but gets no window, so three
  // records give two windows, and "later" cannot be found by label.
  WindowRecord hidden = window_record("later", "index.html");
  hidden.create = false;
  testing::ShellFixture fixture({window_record("main", "https://virel.tarvelin.cn/index.html"), hidden,
                                 window_record("side", "index.html")});
  std::vector<std::string> seen_by_hook;
  // The hook must run inside ready() after the windows exist. Run any earlier, it would find an
  // empty or partial list and seen_by_hook would lack "main" or "side".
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
  // closed() is the report that a window has gone, and it takes the window off the shell's list.
  // With "main" still open one window remains and no quit may be requested; the second report
  // empties the list and ends the loop with 0.
  fixture.shell->find_shell_window("side")->closed();
  EXPECT_FALSE(fixture.platform.quit_code);
  EXPECT_EQ(fixture.shell->windows().size(), 1u);
  fixture.shell->find_shell_window("main")->closed();
  EXPECT_EQ(fixture.platform.quit_code, 0);
  EXPECT_TRUE(fixture.shell->windows().empty());
}

// The system's request to end (a signal, a logout) reaches the shell through the engine setup.
TEST(Shell, EndingClosesEveryWindowInOrderThenTheLoopEndsWithZero) {
  // In the first round the windows only note the request, and the test reports closed() itself. In
  // the second they are gone by the time close_all_windows() returns, so the shell's list shrinks
  // while the request is still being carried out; no window may be skipped or asked twice because
  // of that.
  for (const bool at_once : {false, true}) {
    testing::ShellFixture fixture;
    fixture.platform.log.close_at_once = at_once;
    ASSERT_TRUE(fixture.shell->build());
    ASSERT_TRUE(fixture.shell->ready());
    ASSERT_TRUE(fixture.platform.setup->close_all_windows);
    fixture.platform.setup->close_all_windows();
    EXPECT_EQ(fixture.platform.log.closes, (std::vector<std::string>{"main", "side"})) << "at once " << at_once;
    EXPECT_EQ(fixture.platform.log.gave_way, (std::vector<std::string>{"main", "side"})) << "at once " << at_once;
    if (!at_once) {
      EXPECT_FALSE(fixture.platform.quit_code);  // nothing ends before the windows report closed()
      for (ShellWindow* window : fixture.shell->shell_windows()) window->closed();
    }
    EXPECT_EQ(fixture.platform.quit_code, 0) << "at once " << at_once;
    EXPECT_TRUE(fixture.shell->windows().empty());
  }
}

TEST(Shell, WithNoWindowTheLoopIsNotRun) {
  // The empty list has to be passed explicitly, because a fixture made without an argument
  // configures its two default windows.
  testing::ShellFixture fixture(std::vector<WindowRecord>{});
  ASSERT_TRUE(fixture.shell->build());
  ASSERT_TRUE(fixture.shell->ready());
  EXPECT_EQ(fixture.shell->run(), 0);
  EXPECT_FALSE(fixture.platform.ran);
}

// The outcome's type tells the stage that failed: a refused loop is a BuildFailure, while a
// refused window or a failing hook is a SetupFailure. Each block takes a fresh fixture so that one
// refusal cannot cause the next outcome.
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
    // The refused window is the second of the two, so one failure ends the run even when the
    // window before it could be created.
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
  // The line break inside the message must come out as a space, "failed\nat once" becoming "failed
  // at once", so that the failure stays a single line on stderr.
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
  // The byte C3 opens a two-byte UTF-8 sequence and nothing follows it, so the title is refused as
  // a whole and the previous one stays in place.
  EXPECT_FALSE(main->set_title("bad \xC3"));
  EXPECT_EQ(main->title(), "Virel 智慧课堂");

  // The script tests window.__VIREL__ before calling deliver, so a page without the bridge
  // evaluates it without an error. The id 7 and the event, serialised with its members in the
  // order given, become the two arguments.
  fixture.shell->find_shell_window("main")->deliver(7, Json::Object{{"event", "resized"}, {"width", 1280}});
  ASSERT_EQ(fixture.platform.log.scripts.size(), 1u);
  EXPECT_EQ(fixture.platform.log.scripts[0], R"(window.__VIREL__ && window.__VIREL__.deliver(7, {"event":"resized","width":1280});)");
  // The bridge that every frame gets names this launch's endpoint and key.
  const std::string& bridge = fixture.platform.setup->bridge_script;
  EXPECT_NE(bridge.find("\"virel-ipc://localhost/\""), std::string::npos);
  EXPECT_NE(bridge.find(InvokeKey(fixture.platform.key).hex()), std::string::npos);
}

// The windows of one profile share its remembered answers, read once and written once per answer;
// a private window keeps its own in memory; --forget-permissions drops the profile's file before the
// first window asks, once.
TEST(Shell, WindowsOfAProfileSharePermissionAnswersAndAPrivateWindowKeepsItsOwn) {
  // The last folder is the identifier that the fixture sets in its context. The two must agree, or
  // the shell would not find the answer seeded below.
  const std::string file = "/home/user/.local/share/cn.tarvelin.virel/permissions.json";
  const std::string site = "https://virel.tarvelin.cn";
  WindowRecord hidden = window_record("private", "https://virel.tarvelin.cn/index.html");
  hidden.incognito = true;
  for (const bool forget : {false, true}) {
    SCOPED_TRACE(forget ? "forgetting" : "remembering");
    testing::ShellFixture fixture({window_record("main", "https://virel.tarvelin.cn/index.html"),
                                   window_record("second", "https://virel.tarvelin.cn/index.html"), hidden});
    // The file is put in place before the second shell is built. The fixture's own shell is never
    // built here, so the single read and the single write counted at the end belong to the second
    // one.
    fixture.platform.memory_files.files[file] =
        R"({"version":1,"origins":{"https://virel.tarvelin.cn":{"camera":"allow"}}})";
    Shell shell(Builder::with_defaults().launch({.forget_permissions = forget}),
                ApplicationContext{fixture.shell->context()}, fixture.platform, nullptr);
    ASSERT_TRUE(shell.build());
    ASSERT_TRUE(shell.ready());
    EXPECT_EQ(fixture.platform.memory_files.files.contains(file), !forget);
    const PermissionState camera = forget ? PermissionState::prompt : PermissionState::granted;
    PermissionRequests& main = shell.find_shell_window("main")->permissions();
    PermissionRequests& second = shell.find_shell_window("second")->permissions();
    PermissionRequests& incognito = shell.find_shell_window("private")->permissions();
    EXPECT_EQ(main.query(site, Asker::named, SitePermission::camera), camera);
    EXPECT_EQ(second.query(site, Asker::named, SitePermission::camera), camera);
    // The private window has to ask about the camera even in the round where the profile's file
    // allows it, so it does not start from the stored answers either.
    EXPECT_EQ(incognito.query(site, Asker::named, SitePermission::camera), PermissionState::prompt);

    std::optional<bool> allowed;
    main.request({site + "/lesson", Asker::named, {SitePermission::microphone}}, [&](bool a) { allowed = a; });
    auto* main_window = static_cast<testing::RecordingWindow*>(shell.find_shell_window("main")->native());
    ASSERT_EQ(main_window->questions.size(), 1u);
    EXPECT_EQ(main_window->questions[0].question.message, "virel.tarvelin.cn 想要使用您的麦克风");
    // Answers are given by their position in the question, counted from 0, and here 1 is the one
    // that allows.
    main_window->answer(1);
    EXPECT_EQ(allowed, true);
    EXPECT_EQ(second.query(site, Asker::named, SitePermission::microphone), PermissionState::granted);
    EXPECT_EQ(incognito.query(site, Asker::named, SitePermission::microphone), PermissionState::prompt);

    incognito.request({site, Asker::named, {SitePermission::microphone}}, [&](bool a) { allowed = a; });
    static_cast<testing::RecordingWindow*>(shell.find_shell_window("private")->native())->answer(1);
    EXPECT_EQ(incognito.query(site, Asker::named, SitePermission::microphone), PermissionState::granted);
    EXPECT_EQ(fixture.platform.memory_files.reads, 1u);  // a look before forgetting, or the one read
    // The one write is for the answer given in "main". The private window's answer, given after
    // it, must not add a second.
    EXPECT_EQ(fixture.platform.memory_files.writes, 1u);
  }
}

// The questions the window's machines ask through the window are the window's: the page's
// recovery asks nothing over them, and nothing once the window has closed.
TEST(Shell, TheNotRespondingQuestionWaitsForTheWindowsOtherQuestions) {
  testing::ShellFixture fixture;
  ASSERT_TRUE(fixture.shell->build());
  ASSERT_TRUE(fixture.shell->ready());
  ShellWindow* main = fixture.shell->find_shell_window("main");
  auto* native = dynamic_cast<testing::RecordingWindow*>(main->native());
  ASSERT_NE(native, nullptr);
  std::optional<std::size_t> permission;
  // The permission question is opened before the page stops responding. The minute that passes
  // next must therefore leave it as the only question, with the recovery's own held back.
  main->ask({.title = "使用摄像头？", .message = "页面想要使用摄像头。", .answers = {"拒绝(_D)", "允许(_A)"}},
            [&](std::optional<std::size_t> answer) { permission = answer; });
  main->recovery().unresponsive(Unresponsive::until_responsive);
  fixture.platform.fake_clock.advance(std::chrono::minutes(1));
  ASSERT_EQ(native->questions.size(), 1u);
  native->answer(0);
  EXPECT_EQ(permission, 0u);
  // Once the permission is answered with 0, the page is still unresponsive, so after one more
  // grace period the recovery's question must be showing.
  fixture.platform.fake_clock.advance(kUnresponsiveGrace);
  ASSERT_EQ(native->questions.size(), 1u);
  EXPECT_EQ(native->questions[0].question.title, unresponsive_question(Language::chinese).title);

  // A question withdrawn through the window is closed as well; a window that closes withdraws the
  // recovery's own.
  const QuestionId asked = main->ask({.title = "t", .message = "m", .answers = {"a"}}, [](auto) {});
  main->withdraw(asked);
  // The recovery's question was opened first and the other one has just been withdrawn, so it is
  // the entry at index 0. Its id is saved now because closed() removes it from the list.
  const QuestionId recovery_question = native->questions[0].id;
  main->recovery().closed();
  EXPECT_EQ(native->withdrawn, (std::vector<QuestionId>{asked, recovery_question}));
  EXPECT_TRUE(native->questions.empty());
}

}  // namespace
}  // namespace virel
