// The start-up sequence's own rules, with the real thread and the real backend (no display needed:
// each case stops before the toolkit starts).
#include "core/startup/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/startup/platform.h"

namespace virel {
namespace {

TEST(Startup, ContextBuiltOnItsThreadReachesTheCaller) {
  auto context = build_context_on_thread([] {
    ApplicationContext built;
    built.config.identifier = "cn.tarvelin.virel";
    return built;
  });
  ASSERT_TRUE(context);
  EXPECT_EQ(context->config.identifier, "cn.tarvelin.virel");
}

TEST(Startup, ABuilderThatThrowsIsOneLineNamingTheThread) {
  auto context = build_context_on_thread([]() -> ApplicationContext { throw std::runtime_error("bad data"); });
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().message,
            "the application context failed during its creation (thread 'build-context': bad data)");
}

TEST(Startup, TheEventLoopIsRefusedOffTheMainThread) {
  platform::RunOutcome outcome;
  std::thread other([&] { outcome = platform::build_and_run(Builder::with_defaults(), ApplicationContext{}); });
  other.join();
  const auto* failure = std::get_if<platform::BuildFailure>(&outcome);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, "the event loop must be created on the main thread");
}

}  // namespace
}  // namespace virel
