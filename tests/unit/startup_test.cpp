// The start-up sequence's own rules, with the real thread (the main-thread rule of the event loop is
// the backend's, tested with the real one in the end-to-end tests).
#include "core/startup/startup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "test_platform.h"

namespace virel {
namespace {

TEST(Startup, ContextBuiltOnItsThreadReachesTheCaller) {
  testing::TestPlatform platform;
  auto context = build_context_on_thread(platform, [] {
    ApplicationContext built;
    built.config.identifier = "cn.tarvelin.virel";
    return built;
  });
  ASSERT_TRUE(context);
  EXPECT_EQ(context->config.identifier, "cn.tarvelin.virel");
}

TEST(Startup, ABuilderThatThrowsIsOneLineNamingTheThread) {
  testing::TestPlatform platform;
  auto context = build_context_on_thread(platform, []() -> ApplicationContext { throw std::runtime_error("bad data"); });
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error().message,
            "the application context failed during its creation (thread 'build-context': bad data)");
}

}  // namespace
}  // namespace virel
