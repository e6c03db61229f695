// The cost of serving the splash page from the shipped client's asset table, against the limit: a
// bare libbrotli decode of the same stored bytes into a buffer of the known decoded size.
//
// Every benchmark reports "allocs", the operator-new allocations per iteration (libbrotli's own
// mallocs are not among them); the lookup benchmark shows that finding an asset allocates nothing.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "allocation_counter.h"
#include "core/startup/app_context.h"
#include "core/assets/asset_protocol.h"
#include "request_fixture.h"

namespace virel::bench {
namespace {

constexpr std::string_view kPage = "/index.html";
constexpr std::string_view kWindowOrigin = "https://virel.tarvelin.cn";

const CompiledApp& shipped() { return generated::compiled_app(); }

const AssetEntry& page_entry() {
  const AssetEntry* entry = shipped().assets.find(kPage);
  if (entry == nullptr) throw std::runtime_error("the shipped asset table holds no /index.html");
  return *entry;
}

// https://www.rfc-editor.org/rfc/rfc7932
// The limit: one-shot decoding into a buffer that already has the decoded size.
void BM_BareBrotliDecode(benchmark::State& state) {
  const AssetEntry& entry = page_entry();
  const std::optional<std::vector<std::uint8_t>> reference = AssetProvider(shipped().assets, {}).get(kPage);
  if (!reference) throw std::runtime_error("/index.html does not decode");
  std::vector<std::uint8_t> buffer(reference->size());
  measure(state, [&] {
    std::size_t decoded = buffer.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(entry.bytes.size(), entry.bytes.data(), &decoded, buffer.data());
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reference->size()));
}
BENCHMARK(BM_BareBrotliDecode);

void BM_AssetLookup(benchmark::State& state) {
  const AssetTable& table = shipped().assets;
  measure(state, [&] { benchmark::DoNotOptimize(table.find(kPage)); });
}
BENCHMARK(BM_AssetLookup);

void BM_AssetGet(benchmark::State& state) {
  const AssetProvider assets(shipped().assets, shipped().policy_hashes);
  std::size_t size = 0;
  measure(state, [&] {
    std::optional<std::vector<std::uint8_t>> page = assets.get(kPage);
    size = page->size();
    benchmark::DoNotOptimize(page);
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_AssetGet);

// The whole answer to the engine through the request entry: the address parsed and found ours,
// path, candidates, decode, UTF-8 check, content type, headers.
void respond(benchmark::State& state, std::string_view url) {
  const ShippedRequestEntry shipped_entry;
  const EngineRequest request{url, "GET", {}, {}};
  const RequestSite site{"main", "main", kWindowOrigin};
  const CommandRunner no_commands;
  const auto answer = [&] { return shipped_entry.entry.serve(request, site, no_commands, nullptr); };
  const RequestOutcome first = answer();
  if (!std::holds_alternative<HttpResponse>(first) || std::get<HttpResponse>(first).status != 200) {
    throw std::runtime_error("the splash page is not served");
  }
  measure(state, [&] { benchmark::DoNotOptimize(answer()); });
}

void BM_AssetProtocolRoot(benchmark::State& state) { respond(state, "virel://localhost/"); }
BENCHMARK(BM_AssetProtocolRoot);

// A path that names no asset: every candidate misses and the splash page answers.
void BM_AssetProtocolAbsent(benchmark::State& state) { respond(state, "virel://localhost/lessons/absent.js"); }
BENCHMARK(BM_AssetProtocolAbsent);

}  // namespace
}  // namespace virel::bench
