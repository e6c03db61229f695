// Counts the heap allocations that the calling thread makes through operator new.
//
// The benchmark executable replaces the global operator new (allocation_counter.cpp), so that a
// benchmark can show how many allocations one operation makes, and that a lookup makes none. Only
// C++ allocations are seen: a C library calling malloc itself (libbrotli) is not counted.
//
//   const std::size_t before = virel::bench::allocations();
//   table.find("/index.html");
//   virel::bench::allocations() - before == 0
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

namespace virel::bench {

// Allocations made by this thread since it started.
std::size_t allocations();

// Runs `operation` in the benchmark loop and reports its allocations per iteration as "allocs".
template <typename Operation>
void measure(benchmark::State& state, Operation operation) {
  const std::size_t before = allocations();
  for (auto _ : state) operation();
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations() - before), benchmark::Counter::kAvgIterations);
}

}  // namespace virel::bench
