// The cost of gathering the shipped client's compiled-in data into its application context, which
// start-up pays on the context-builder thread before the window shell starts: the configuration
// record, the package version, the icon decoded from its PNG (through the backend's gdk-pixbuf),
// the asset and access views. The iterations are warm; "first_us" is the first build in the
// process, which also pays gdk-pixbuf's one-time set-up, as the client's start does.
#include <benchmark/benchmark.h>

#include <chrono>

#include "allocation_counter.h"
#include "core/startup/app_context.h"
#include "core/window/shell_platform.h"

namespace virel::bench {
namespace {

void BM_BuildApplicationContext(benchmark::State& state) {
  const CompiledApp& compiled = generated::compiled_app();
  const IconMaker icon = [](std::span<const std::uint8_t> group) { return native_platform().default_window_icon(group); };
  static const double first_us = [&] {
    const auto started = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(build_application_context(compiled, icon));
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
  }();
  const std::size_t before = allocations();
  for (auto _ : state) benchmark::DoNotOptimize(build_application_context(compiled, icon));
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations() - before), benchmark::Counter::kAvgIterations);
  state.counters["first_us"] = first_us;
}
BENCHMARK(BM_BuildApplicationContext)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace virel::bench
