// Runs the round-trip client (roundtrip_main.cpp) once under a private Xvfb with a fresh home
// folder and a session bus of its own (session_bus.h) and writes what its page measured: the median
// and 99th percentile of 1,000 sequential invoke() calls of a cheap command, and of 1,000
// sequential fetch() calls of a local asset in the same page, the floor of any request from a page
// to the host.
//
//   virel_roundtrip_bench --client build/.../virel-roundtrip --json out.json
#include <sched.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "session_bus.h"
#include "support/child_process.h"
#include "support/virtual_display.h"

namespace {

using namespace std::chrono_literals;

// The one line the client prints, without its "roundtrip " prefix.
std::string result_of(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("roundtrip {", 0) == 0) return line.substr(std::string_view("roundtrip ").size());
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::string_view(argv[1]) != "--client" || std::string_view(argv[3]) != "--json") {
    std::cerr << "usage: " << argv[0] << " --client EXE --json FILE\n";
    return 2;
  }
  std::string home = (std::filesystem::temp_directory_path() / "virel-roundtrip-XXXXXX").string();
  if (mkdtemp(home.data()) == nullptr) {
    std::cerr << "cannot create a home folder\n";
    return 1;
  }
  int status = 1;
  // Caught here, so that the display, the bus and the client are ended on the way out.
  try {
    virel::e2e::VirtualDisplay display;
    std::filesystem::create_directories(home + "/runtime");
    std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
    std::map<std::string, std::string> env = {{"DISPLAY", display.name()},
                                              {"HOME", home},
                                              {"XDG_RUNTIME_DIR", home + "/runtime"},
                                              {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                                              {"LANG", "C.UTF-8"}};
    virel::bench::mark_pass(env);
    const virel::bench::SessionBus bus(env, home + "/bus");
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    virel::e2e::ChildProcess client({{argv[2]}, env, {}, home});
    const std::optional<int> exited = client.wait_for_exit(180s);
    // The engine's processes end a moment after the client; then the bus is ended.
    client.kill_now();
    if (!virel::bench::wait_for_group_end(client.pid())) {
      kill(-client.pid(), SIGKILL);
      virel::bench::wait_for_group_end(client.pid());
    }
    const std::string result = result_of(client.standard_output());
    if (exited && *exited == 0 && !result.empty()) {
      // The cores the client could run on go into the result: {"cpus": N, ...}.
      cpu_set_t set;
      CPU_ZERO(&set);
      const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
      std::ofstream(argv[4]) << "{\"cpus\": " << cpus << ", " << result.substr(1) << "\n";
      status = 0;
    } else {
      std::cerr << "the round-trip page gave no result" << (exited ? "" : " in 180 s") << "\n"
                << client.standard_output() << client.standard_error();
    }
  } catch (const std::exception& error) {
    std::cerr << argv[0] << ": " << error.what() << "\n";
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return status;
}
