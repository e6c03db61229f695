// The cost of deciding a page's command with the shipped client's access rules, against a plain
// ordered map of the same command names, and of the whole request entry for one command message.
#include <benchmark/benchmark.h>

#include <map>
#include <span>
#include <stdexcept>
#include <string>

#include "allocation_counter.h"
#include "core/startup/app_context.h"
#include "core/bridge/bridge_script.h"
#include "core/base/json.h"
#include "core/access/page_origin.h"
#include "core/window/shell_platform.h"
#include "request_fixture.h"

namespace virel::bench {
namespace {

constexpr std::string_view kGranted = "plugin:window|title";
constexpr std::string_view kRefused = "plugin:window|set_title";  // not in core:default
constexpr std::string_view kWindow = "main";

const AccessRules& shipped_rules() { return generated::compiled_app().access_rules; }

// The reference: the same command names as keys of a std::map, found by heterogeneous lookup.
void plain_map_find(benchmark::State& state, std::string_view command) {
  std::map<std::string, std::span<const CommandGrant>, std::less<>> map;
  for (const CommandGrantEntry& entry : shipped_rules().grants) map.emplace(std::string(entry.command), entry.grants);
  if (map.size() != 92) throw std::runtime_error("expected the 92 commands of core:default");
  measure(state, [&] { benchmark::DoNotOptimize(map.find(command)); });
}

void resolve(benchmark::State& state, std::string_view command, bool expect_granted) {
  const AccessAuthority authority(shipped_rules());
  const PageOrigin local = PageOrigin::local();
  if (authority.resolve(command, kWindow, kWindow, local).empty() == expect_granted) {
    throw std::runtime_error("the shipped rules do not decide " + std::string(command) + " as expected");
  }
  measure(state, [&] { benchmark::DoNotOptimize(authority.resolve(command, kWindow, kWindow, local)); });
}

void BM_PlainMapFindGranted(benchmark::State& state) { plain_map_find(state, kGranted); }
void BM_ResolveGranted(benchmark::State& state) { resolve(state, kGranted, true); }
void BM_PlainMapFindRefused(benchmark::State& state) { plain_map_find(state, kRefused); }
void BM_ResolveRefused(benchmark::State& state) { resolve(state, kRefused, false); }
BENCHMARK(BM_PlainMapFindGranted);
BENCHMARK(BM_ResolveGranted);
BENCHMARK(BM_PlainMapFindRefused);
BENCHMARK(BM_ResolveRefused);

// One command message as the request entry handles it once the engine has handed it over: the
// address parsed, the Origin header read and classified, the per-launch key checked, the name taken
// from the path, the gate's decision, the body read and its arguments parsed, and the answer made
// (the command itself answers at once, so that only the entry is measured).
void BM_GateCommandWithJson(benchmark::State& state) {
  const ShippedRequestEntry shipped;
  const std::string key_header = shipped.key.hex();
  const std::string origin_header = "virel://localhost";
  const std::string url = shipped.addresses.command_endpoint() + "plugin:window%7Ctitle";
  const std::string body = R"({"label":"main","options":{"focus":true,"size":[1280,820]}})";
  const EngineRequest request{
      url, "POST",
      [&](std::string_view name) -> std::optional<std::string> {
        if (name == "Origin") return origin_header;
        if (name == kInvokeKeyHeader) return key_header;
        return std::nullopt;
      },
      [&](std::size_t) -> Result<std::optional<std::vector<std::uint8_t>>> {
        return std::optional(std::vector<std::uint8_t>(body.begin(), body.end()));
      }};
  const RequestSite site{kWindow, kWindow, "https://virel.tarvelin.cn"};
  bool granted = false;
  const CommandRunner run = [&](const CommandAdmission& admission, CommandBody parsed, CommandAnswer answer) {
    granted = std::holds_alternative<PluginCall>(admission.call) && parsed.args.as_object() != nullptr;
    answer(Json(true));
  };
  auto handle = [&] { return shipped.entry.serve(request, site, run, nullptr); };
  const RequestOutcome first = handle();
  if (!granted || !std::holds_alternative<HttpResponse>(first) || std::get<HttpResponse>(first).status != 200) {
    throw std::runtime_error("the gate does not grant " + std::string(kGranted) + " to the splash page");
  }
  measure(state, [&] { benchmark::DoNotOptimize(handle()); });
}
BENCHMARK(BM_GateCommandWithJson);

}  // namespace
}  // namespace virel::bench
