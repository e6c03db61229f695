// The start-up harness: how long the client takes from process start to the first paint of its
// splash page, and how much memory its host (UI) process holds, against the bare-engine baseline and
// against surf, all under one private Xvfb.
//
// Runs go round by round, ours, baseline, peer, ours, ... so that a drift of the machine touches all
// three alike. Each program has a home folder of its own, empty before the first round and kept
// from run to run as a user's is between starts; that first round warms the file cache and the
// profile and is not counted. All three get the same environment. Per run:
//   first paint    from the fork of the process until the harness sees the page's background in
//                  the window (first_paint_probe.h), polled every millisecond; the same for all three
//   load finished  the engine's load-finished moment as the process itself reports it
//                  (load_report.h); ours and the baseline only, surf has no such report
//   peak, settled  VmHWM and VmRSS of the process the harness started (the UI process; the engine's
//                  web and network processes are not counted), read after the page is up and an idle
//
//   virel_startup_bench --ours build/.../virel-bench --baseline build/.../bare-engine
//                       --peer-page ui/index.html --runs 10 --json out.json
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

#include "first_paint_probe.h"
#include "support/child_process.h"
#include "support/virtual_display.h"
#include "support/x11_probe.h"

namespace virel::bench {
namespace {

using namespace std::chrono_literals;

struct Program {
  std::string name;  // "ours", "baseline", "peer"
  std::vector<std::string> argv;
};

struct Sample {
  double first_paint_ms = 0;
  std::optional<double> load_finished_ms;
  long peak_kib = 0;     // VmHWM
  long settled_kib = 0;  // VmRSS
  int width = 0;
  int height = 0;
};

struct Options {
  std::string ours;
  std::string baseline;
  std::string peer_page;
  std::string peer = "/usr/bin/surf";
  int runs = 10;
  std::chrono::milliseconds idle = 2000ms;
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

std::optional<std::int64_t> reported_load_ns(const std::string& output) {
  std::istringstream lines(output);
  std::string word;
  while (lines >> word) {
    std::int64_t value = 0;
    if (word == "load-finished-ns" && lines >> value) return value;
  }
  return std::nullopt;
}

// A home folder of its own for one run, removed afterwards.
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
  return env;
}

std::optional<Sample> run_once(const Program& program, const std::map<std::string, std::string>& env,
                               const FreshHome& home, e2e::X11Probe& windows, FirstPaintProbe& paint,
                               std::chrono::milliseconds idle) {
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
    return std::nullopt;
  }

  std::this_thread::sleep_for(idle);
  Sample sample;
  sample.first_paint_ms = static_cast<double>(*painted - started) / 1e6;
  sample.peak_kib = status_kib(child.pid(), "VmHWM");
  sample.settled_kib = status_kib(child.pid(), "VmRSS");
  const e2e::WindowBox box = windows.box(window);
  sample.width = box.width;
  sample.height = box.height;
  child.kill_now();
  if (const std::optional<std::int64_t> loaded = reported_load_ns(child.standard_output())) {
    sample.load_finished_ms = static_cast<double>(*loaded - started) / 1e6;
  }
  return sample;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Field>
std::vector<double> column(const std::vector<Sample>& samples, Field field) {
  std::vector<double> values;
  for (const Sample& sample : samples) {
    if (const std::optional<double> value = field(sample)) values.push_back(*value);
  }
  return values;
}

std::string json_array(const std::vector<double>& values) {
  std::ostringstream out;
  out << "[";
  for (std::size_t i = 0; i < values.size(); ++i) out << (i ? ", " : "") << values[i];
  out << "]";
  return out.str();
}

// {"ours": {"first_paint_ms": [...], "median_first_paint_ms": ..., ...}, ...}
std::string results_json(const std::vector<Program>& programs,
                         const std::map<std::string, std::vector<Sample>>& results,
                         const std::map<std::string, int>& failures) {
  using Field = std::optional<double> (*)(const Sample&);
  const std::vector<std::pair<std::string, Field>> fields = {
      {"first_paint_ms", [](const Sample& s) -> std::optional<double> { return s.first_paint_ms; }},
      {"load_finished_ms", [](const Sample& s) { return s.load_finished_ms; }},
      {"peak_kib", [](const Sample& s) -> std::optional<double> { return static_cast<double>(s.peak_kib); }},
      {"settled_kib", [](const Sample& s) -> std::optional<double> { return static_cast<double>(s.settled_kib); }},
  };
  std::ostringstream out;
  out << "{\n";
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const std::vector<Sample>& samples = results.at(programs[p].name);
    const auto failed = failures.find(programs[p].name);
    out << "  \"" << programs[p].name << "\": {\n    \"runs\": " << samples.size() << ",\n    \"failed_runs\": "
        << (failed == failures.end() ? 0 : failed->second) << ",\n";
    if (!samples.empty()) {
      out << "    \"window\": [" << samples.front().width << ", " << samples.front().height << "],\n";
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const std::vector<double> values = column(samples, fields[f].second);
      out << "    \"" << fields[f].first << "\": " << json_array(values) << ",\n";
      out << "    \"median_" << fields[f].first << "\": " << (values.empty() ? "null" : std::to_string(median(values)))
          << (f + 1 < fields.size() ? ",\n" : "\n");
    }
    out << "  }" << (p + 1 < programs.size() ? ",\n" : "\n");
  }
  out << "}\n";
  return out.str();
}

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--ours") options.ours = value;
    else if (name == "--baseline") options.baseline = value;
    else if (name == "--peer") options.peer = value;
    else if (name == "--peer-page") options.peer_page = std::filesystem::absolute(value).string();
    else if (name == "--runs") options.runs = std::stoi(value);
    else if (name == "--idle-ms") options.idle = std::chrono::milliseconds(std::stoi(value));
    else if (name == "--json") options.json = value;
    else if (name == "--env" && value.find('=') != std::string::npos)
      options.env[value.substr(0, value.find('='))] = value.substr(value.find('=') + 1);
    else return std::nullopt;
  }
  const bool complete = !options.ours.empty() && !options.baseline.empty() && !options.peer_page.empty();
  if (argc % 2 == 0 || !complete || options.runs < 1) {
    return std::nullopt;
  }
  return options;
}

}  // namespace
}  // namespace virel::bench

int main(int argc, char** argv) {
  using namespace virel::bench;
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::cerr << "usage: " << argv[0] << " --ours EXE --baseline EXE --peer-page HTML [--peer EXE] [--runs N]"
              << " [--idle-ms MS] [--json FILE] [--env NAME=VALUE]...\n";
    return 2;
  }
  if (access(options->peer.c_str(), X_OK) != 0) {
    std::cerr << options->peer << " is not installed (bash scripts/install-deps bench installs surf)\n";
    return 1;
  }
  const std::vector<Program> programs = {
      {"ours", {options->ours}},
      {"baseline", {options->baseline}},
      {"peer", {options->peer, "file://" + options->peer_page}},
  };

  virel::e2e::VirtualDisplay display;
  virel::e2e::X11Probe windows(display.name());
  FirstPaintProbe paint(display.name());

  // Each program keeps its home folder from one run to the next, as a user's does between starts:
  // the warm-up round creates its web-engine profile and caches.
  std::map<std::string, std::unique_ptr<FreshHome>> homes;
  for (const Program& program : programs) homes[program.name] = std::make_unique<FreshHome>();

  std::map<std::string, std::vector<Sample>> results;
  std::map<std::string, int> failures;
  for (int round = 0; round <= options->runs; ++round) {
    for (const Program& program : programs) {
      const FreshHome& home = *homes.at(program.name);
      std::optional<Sample> sample =
          run_once(program, environment(display.name(), home, options->env), home, windows, paint, options->idle);
      if (round == 0) continue;  // the warm-up round
      if (!sample) {
        ++failures[program.name];  // reported above; the medians are of the runs that showed the page
        continue;
      }
      results[program.name].push_back(*sample);
      std::fprintf(stderr, "round %d %-8s first paint %7.1f ms  load finished %7.1f ms  peak %6ld KiB  settled %6ld KiB\n",
                   round, program.name.c_str(), sample->first_paint_ms, sample->load_finished_ms.value_or(-1),
                   sample->peak_kib, sample->settled_kib);
    }
  }
  for (const Program& program : programs) {
    if (results[program.name].empty()) {
      std::cerr << program.name << ": no run showed the page\n";
      return 1;
    }
  }
  const std::string json = results_json(programs, results, failures);
  if (options->json.empty()) {
    std::cout << json;
  } else {
    std::ofstream(options->json) << json;
  }
  return 0;
}
