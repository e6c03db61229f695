// The cost of deciding a page's command with the shipped client's access rules, against a plain
// ordered map of the same command names, and of the whole gate for one command message.
#include <benchmark/benchmark.h>

#include <map>
#include <span>
#include <stdexcept>
#include <string>

#include "allocation_counter.h"
#include "core/startup/app_context.h"
#include "core/bridge/command_request.h"
#include "core/access/gate.h"
#include "core/base/json.h"
#include "core/access/page_origin.h"
#include "core/window/shell_platform.h"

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

// One command message as the command scheme handles it once the engine has handed it over: the
// Origin header read and classified, the per-launch key checked, the name taken from the path,
// the gate's decision, and the arguments parsed.
void BM_GateCommandWithJson(benchmark::State& state) {
  const AccessAuthority authority(shipped_rules());
  const LocalOrigins local{{native_platform().asset_origin_form(), std::string(kAssetProtocol)}, std::nullopt,
                           {std::string(kAssetProtocol)}};
  const InvokeKey key({0x3c, 0x1f, 0x8e, 0x02, 0x77, 0xa4, 0x5b, 0xd9, 0x10, 0xee, 0x46, 0x2b, 0x93, 0x68, 0xc5, 0x0a});
  const std::string key_header = key.hex();
  const std::string origin_header = "virel://localhost";
  const std::string path = "/plugin:window%7Ctitle";
  const std::string body = R"({"label":"main","options":{"focus":true,"size":[1280,820]}})";

  auto handle = [&] {
    const Result<Url> address = read_origin_header(origin_header);
    if (!address) return false;
    const PageOrigin page = classify_page_origin(*address, local);
    if (!key.matches(key_header)) return false;
    const std::string command = command_name_from_path(path);
    const GateDecision decision = decide(authority, command, kWindow, kWindow, page);
    if (!std::holds_alternative<PluginCall>(decision)) return false;
    const Result<Json> args = Json::parse(body);
    benchmark::DoNotOptimize(args);
    return args.has_value();
  };
  if (!handle()) throw std::runtime_error("the gate does not grant " + std::string(kGranted) + " to the splash page");
  measure(state, [&] { benchmark::DoNotOptimize(handle()); });
}
BENCHMARK(BM_GateCommandWithJson);

}  // namespace
}  // namespace virel::bench
