/*
 * Runs the start-up steps in order and turns a failure into one reported message and an exit
 * status. The context is built first, on a thread of its own, and handed to run_shell, which opens
 * the windows and runs the event loop. A ContextJob on the caller's stack carries the builder to
 * that thread and brings back either the context or the text of what was thrown.
 */
#include "core/startup/startup.h"

#include <exception>
#include <optional>
#include <string>


namespace virel {
namespace {

struct ContextJob {
  const ContextBuilder* build;
  // Still empty after the join when the builder threw; failure then holds the reason.
  std::optional<ApplicationContext> context;
  std::string failure;
};

void run_context_job(void* argument) {
  auto* job = static_cast<ContextJob*>(argument);
  // Nothing may unwind out of the thread's entry, which the system calls.
  try {
    job->context.emplace((*job->build)());
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown error";
  }
}

}  // namespace

Result<ApplicationContext> build_context_on_thread(ShellPlatform& platform, const ContextBuilder& build) {
  // The job may live in this stack frame, since the call below returns only once the thread has
  // ended.
  ContextJob job{&build, std::nullopt, {}};
  auto joined = platform.run_on_thread_and_join(kContextBuilderThreadName, kContextBuilderStackSize,
                                                &run_context_job, &job);
  if (!joined) return Error{"unable to create thread with 8MiB stack: " + joined.error().message};
  if (!job.context) {
    return Error{"the application context failed during its creation (thread '" +
                 std::string(kContextBuilderThreadName) + "': " + job.failure + ")"};
  }
  return std::move(*job.context);
}

int start(Builder builder, ShellPlatform& platform, PluginFactory plugins, const ContextBuilder& build) {
  auto context = build_context_on_thread(platform, build);
  if (!context) {
    report_fatal(context.error().message);
    return kFatalExitStatus;
  }
  RunOutcome outcome = run_shell(std::move(builder), std::move(context).value(), platform, plugins);
  if (const auto* failure = std::get_if<BuildFailure>(&outcome)) {
    report_fatal("error while running the application: " + failure->message);
    return kFatalExitStatus;
  }
  if (const auto* failure = std::get_if<SetupFailure>(&outcome)) {
    report_fatal(std::string(kSetupFailurePrefix) + failure->message);
    return kFatalExitStatus;
  }
  // Both failure kinds have returned above, so only the exit code can be left in the variant.
  return std::get<int>(outcome);
}

}  // namespace virel
