// The start-up harness: how long the client takes from process start to the first paint of its
// splash page, and how much memory its whole process tree holds once the page is up, against two
// baselines, all under one private Xvfb:
//   baseline  the bare engine showing the same page (bare_engine.cpp)
//   fair      the bare engine injecting, at document start, a script of the size of the client's
//             bridge script (the bridge script itself, with another key), so that its web process
//             starts the JavaScript engine as the client's does, in the engine's sandbox as the
//             client's web process runs (the bare baseline's is not: the two show what it costs)
//
// Rounds alternate the order of the three programs (round r starts at program r mod 3), so that a
// drift of the machine and the cost of going first or last touch all three alike. Each program has a
// home folder of its own, empty before the first round and kept from run to run as a user's is
// between starts; that first round warms the file cache and the profile and is not counted. Each run
// gets a session bus of its own with the accessibility bus up, started before its clock starts, as
// a desktop session has them (session_bus.h). After each kill the harness waits until every process
// of the tree has gone, ends the bus and what it started, then pauses. Per run:
//   first paint    from the fork until the harness sees the page's background in the window
//                  (first_paint_probe.h), polled every millisecond; the same for all three
//   page requested the moment the program has shown its window and asked for the page, as it
//                  reports it (load_report.h): what its own start-up took before the engine's work
//   load finished  the engine's load-finished moment as the process itself reports it
//   CPU time       spent by the UI process and by the whole tree up to first paint (process_tree.h):
//                  what a start-up costs, less disturbed by the machine's other load than the time
//   memory         after the page is up and an idle of --idle-ms (none when 0): the physical pages
//                  of the whole tree, each once (root only), their sum over the processes and the
//                  tree's Pss (process_tree.h), and VmHWM / VmRSS of the UI process alone
// The harness writes every run, by round, so that the report can pair the programs' runs.
// Start-up on two cores is this harness under `taskset -c 0,1` (the display server, the harness and
// the programs then share the two cores, as on a two-core laptop).
//
//   virel_startup_bench --ours build/.../virel-bench --baseline build/.../bare-engine
//                       --runs 40 --json out.json [--idle-ms 1500] [--pause-ms 500]
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/bridge/bridge_script.h"
#include "first_paint_probe.h"
#include "process_tree.h"
#include "session_bus.h"
#include "support/child_process.h"
#include "support/virtual_display.h"
#include "support/x11_probe.h"

namespace virel::bench {
namespace {

using namespace std::chrono_literals;

// The client's command endpoint and a key of the client's length (16 bytes in hex).
constexpr std::string_view kBridgeEndpoint = "virel-ipc://localhost/";
constexpr std::string_view kBridgeKey = "00112233445566778899aabbccddeeff";

struct Program {
  std::string name;  // "ours", "baseline", "fair"
  std::vector<std::string> argv;
};

struct Sample {
  double first_paint_ms = 0;
  std::optional<double> load_started_ms;  // the window shown, its page requested
  std::optional<double> load_finished_ms;
  TreeCpu cpu;  // at first paint
  std::optional<TreeMemory> tree;
  long peak_kib = 0;     // VmHWM of the UI process
  long settled_kib = 0;  // VmRSS of the UI process
  int width = 0;
  int height = 0;
};

struct Options {
  std::string ours;
  std::string baseline;
  int runs = 40;
  std::chrono::milliseconds idle = 1500ms;
  std::chrono::milliseconds pause = 500ms;
  std::string json;
  std::map<std::string, std::string> env;  // added to every program's environment
};

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A "kB" line of /proc/<pid>/status, such as "VmHWM:    123456 kB".
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// A moment the program printed (load_report.h), such as "load-finished-ns".
std::optional<std::int64_t> reported_ns(const std::string& output, std::string_view name) {
  std::istringstream lines(output);
  std::string word;
  while (lines >> word) {
    std::int64_t value = 0;
    if (word == name && lines >> value) return value;
  }
  return std::nullopt;
}

// A home folder of its own for one program, removed afterwards.
class FreshHome {
 public:
  FreshHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "virel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (const char* sub : {"data", "cache", "config", "runtime", "output"}) {
      std::filesystem::create_directories(path_ / sub);
    }
    std::filesystem::permissions(path_ / "runtime", std::filesystem::perms::owner_all);
  }
  ~FreshHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FreshHome(const FreshHome&) = delete;
  FreshHome& operator=(const FreshHome&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::map<std::string, std::string> environment(const std::string& display, const FreshHome& home,
                                               const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env = {
      {"DISPLAY", display},
      {"HOME", home.path().string()},
      {"XDG_DATA_HOME", (home.path() / "data").string()},
      {"XDG_CACHE_HOME", (home.path() / "cache").string()},
      {"XDG_CONFIG_HOME", (home.path() / "config").string()},
      {"XDG_RUNTIME_DIR", (home.path() / "runtime").string()},
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
  };
  for (const auto& [name, value] : extra) env[name] = value;
  mark_pass(env);
  return env;
}

// Kills the program's process group and waits until every process of its tree has gone (the
// engine's helpers end a moment after the UI process), so that the next program starts on a quiet
// machine.
void end_tree(e2e::ChildProcess& child) {
  const std::vector<pid_t> tree = process_tree(child.pid());
  child.kill_now();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  for (const pid_t pid : tree) {
    while (std::filesystem::exists("/proc/" + std::to_string(pid)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
  }
}

// One run of `program`, ended with its tree and its session bus when it returns.
std::optional<Sample> run_once(const Program& program, std::map<std::string, std::string> env,
                               const FreshHome& home, e2e::X11Probe& windows, FirstPaintProbe& paint,
                               const Options& options) {
  // Declared first, so that it ends after the program.
  const SessionBus bus(env, (home.path() / "bus").string());
  env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
  const std::int64_t started = monotonic_ns();
  e2e::ChildProcess child({program.argv, env, {}, (home.path() / "output").string()});
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  unsigned long window = 0;
  std::optional<std::int64_t> painted;
  while (!painted && std::chrono::steady_clock::now() < deadline && child.running()) {
    if (window == 0) {
      const std::vector<unsigned long> mapped = windows.windows_of(child.pid());
      if (!mapped.empty()) window = mapped.front();
    }
    if (window != 0 && paint.shows_page(window)) {
      painted = monotonic_ns();
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  if (!painted) {
    std::cerr << program.name << ": the page never appeared" << (child.running() ? "" : " (the process ended)") << "\n"
              << child.standard_error() << "\n";
    end_tree(child);
    return std::nullopt;
  }

  Sample sample;
  sample.cpu = tree_cpu(child.pid());
  sample.first_paint_ms = static_cast<double>(*painted - started) / 1e6;
  if (options.idle > 0ms) {
    std::this_thread::sleep_for(options.idle);
    sample.tree = measure_tree(child.pid());
  }
  sample.peak_kib = status_kib(child.pid(), "VmHWM");
  sample.settled_kib = status_kib(child.pid(), "VmRSS");
  const e2e::WindowBox box = windows.box(window);
  sample.width = box.width;
  sample.height = box.height;
  end_tree(child);
  const std::string output = child.standard_output();
  if (const std::optional<std::int64_t> requested = reported_ns(output, "load-started-ns")) {
    sample.load_started_ms = static_cast<double>(*requested - started) / 1e6;
  }
  if (const std::optional<std::int64_t> loaded = reported_ns(output, "load-finished-ns")) {
    sample.load_finished_ms = static_cast<double>(*loaded - started) / 1e6;
  }
  return sample;
}

std::string sample_json(const std::optional<Sample>& sample) {
  if (!sample) return "null";
  std::ostringstream out;
  auto optional = [&](const char* name, const std::optional<double>& value) {
    out << ", \"" << name << "\": ";
    if (value) out << *value; else out << "null";
  };
  out << "{\"first_paint_ms\": " << sample->first_paint_ms;
  optional("load_started_ms", sample->load_started_ms);
  optional("load_finished_ms", sample->load_finished_ms);
  out << ", \"ui_cpu_ms\": " << sample->cpu.ui_ms << ", \"tree_cpu_ms\": " << sample->cpu.tree_ms;
  if (sample->tree) {
    out << ", \"tree_union_kib\": ";
    if (sample->tree->union_kib) out << *sample->tree->union_kib; else out << "null";
    out << ", \"tree_resident_kib\": " << sample->tree->resident_kib << ", \"tree_pss_kib\": " << sample->tree->pss_kib
        << ", \"tree_processes\": " << sample->tree->processes;
  }
  out << ", \"ui_peak_kib\": " << sample->peak_kib << ", \"ui_settled_kib\": " << sample->settled_kib
      << ", \"window\": [" << sample->width << ", " << sample->height << "]}";
  return out.str();
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return "[" + one + ", " + five + ", " + fifteen + "]";
}

int allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--ours") options.ours = value;
    else if (name == "--baseline") options.baseline = value;
    else if (name == "--runs") options.runs = std::stoi(value);
    else if (name == "--idle-ms") options.idle = std::chrono::milliseconds(std::stoi(value));
    else if (name == "--pause-ms") options.pause = std::chrono::milliseconds(std::stoi(value));
    else if (name == "--json") options.json = value;
    else if (name == "--env" && value.find('=') != std::string::npos)
      options.env[value.substr(0, value.find('='))] = value.substr(value.find('=') + 1);
    else return std::nullopt;
  }
  if (argc % 2 == 0 || options.ours.empty() || options.baseline.empty() || options.runs < 1) return std::nullopt;
  return options;
}

int run(const Options& options) {
  // The fair baseline's script: the client's own bridge script, of the same length.
  const FreshHome scripts;
  const std::string script_path = (scripts.path() / "bridge.js").string();
  const std::string script = virel::bridge_script(kBridgeEndpoint, kBridgeKey);
  std::ofstream(script_path) << script;

  const std::vector<Program> programs = {
      {"ours", {options.ours}},
      {"baseline", {options.baseline}},
      // The engine's sandbox too: the client runs every page in it.
      {"fair", {options.baseline, "--user-script", script_path, "--sandbox"}},
  };

  if (geteuid() != 0) {
    std::cerr << "not run as root: the kernel shows page frame numbers to root only, so the memory figures are each "
                 "process's present pages added up, not the whole tree's pages counted once\n";
  }
  virel::e2e::VirtualDisplay display;
  virel::e2e::X11Probe windows(display.name());
  FirstPaintProbe paint(display.name());

  // Each program keeps its home folder from one run to the next, as a user's does between starts:
  // the warm-up round creates its web-engine profile and caches.
  std::map<std::string, std::unique_ptr<FreshHome>> homes;
  for (const Program& program : programs) homes[program.name] = std::make_unique<FreshHome>();

  const std::string load_before = load_average();
  std::vector<std::map<std::string, std::optional<Sample>>> rounds;
  for (int round = 0; round <= options.runs; ++round) {
    std::map<std::string, std::optional<Sample>> results;
    for (std::size_t i = 0; i < programs.size(); ++i) {
      const Program& program = programs[(static_cast<std::size_t>(round) + i) % programs.size()];
      const FreshHome& home = *homes.at(program.name);
      std::optional<Sample> sample =
          run_once(program, environment(display.name(), home, options.env), home, windows, paint, options);
      std::this_thread::sleep_for(options.pause);
      if (sample && round > 0) {
        std::fprintf(stderr,
                     "round %d %-8s first paint %7.1f ms  load finished %7.1f ms  tree %7ld KiB (sum %7ld KiB)  "
                     "pss %7ld KiB\n",
                     round, program.name.c_str(), sample->first_paint_ms, sample->load_finished_ms.value_or(-1),
                     sample->tree ? sample->tree->union_kib.value_or(-1) : -1,
                     sample->tree ? sample->tree->resident_kib : -1, sample->tree ? sample->tree->pss_kib : -1);
      }
      results[program.name] = std::move(sample);
    }
    if (round > 0) rounds.push_back(std::move(results));  // round 0 is the warm-up
  }

  std::ostringstream json;
  json << "{\n  \"cpus\": " << allowed_cpus() << ",\n  \"load_before\": " << load_before
       << ",\n  \"load_after\": " << load_average() << ",\n  \"bridge_script_bytes\": " << script.size()
       << ",\n  \"idle_ms\": " << options.idle.count() << ",\n  \"pause_ms\": " << options.pause.count()
       << ",\n  \"rounds\": [\n";
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    json << "    {";
    std::size_t i = 0;
    for (const auto& [name, sample] : rounds[r]) json << (i++ ? ", " : "") << "\"" << name << "\": " << sample_json(sample);
    json << "}" << (r + 1 < rounds.size() ? ",\n" : "\n");
  }
  json << "  ]\n}\n";
  if (options.json.empty()) {
    std::cout << json.str();
  } else {
    std::ofstream(options.json) << json.str();
  }
  return 0;
}

}  // namespace
}  // namespace virel::bench

int main(int argc, char** argv) {
  using namespace virel::bench;
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: " << argv[0] << " --ours EXE --baseline EXE [--runs N] [--idle-ms MS] [--pause-ms MS]"
              << " [--json FILE] [--env NAME=VALUE]...\n";
    return 2;
  }
  // Caught here, so that the display, the buses and the programs are ended on the way out.
  try {
    return run(*options);
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << "\n";
    return 1;
  }
}
