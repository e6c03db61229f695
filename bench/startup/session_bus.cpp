#include "session_bus.h"

#include <gio/gio.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace virel::bench {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

// The accessibility bus is started on demand by the session bus: asking it for the address, as
// the first accessible program of a session does, starts it.
void start_accessibility_bus(const std::string& address) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GVariant* reply = nullptr;
  if (connection != nullptr) {
    reply = g_dbus_connection_call_sync(connection, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  }
  const std::string why = error != nullptr ? error->message : "";
  if (error != nullptr) g_error_free(error);
  if (reply != nullptr) g_variant_unref(reply);
  if (connection != nullptr) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  if (reply == nullptr) {
    throw std::runtime_error("the accessibility bus did not start (at-spi2-core; scripts/install-deps installs it): " +
                             why);
  }
}

}  // namespace

SessionBus::SessionBus(const std::map<std::string, std::string>& env, const std::string& folder) {
  if (!std::filesystem::exists(kDaemon)) {
    throw std::runtime_error(std::string(kDaemon) + " is missing (dbus-daemon; scripts/install-deps installs it)");
  }
  // Emptied first: the address is read from the daemon's output file, which must not be the last
  // run's.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The bus and what it starts get no display: the accessibility bus would otherwise announce
  // itself on the display's root window, where the next program would find this one's, gone.
  std::map<std::string, std::string> bus_env = env;
  bus_env.erase("DISPLAY");
  mark_pass(bus_env);
  // Its socket in the run's folder, which goes with the run however the daemon ends.
  daemon_ = std::make_unique<e2e::ChildProcess>(e2e::ChildOptions{
      {kDaemon, "--session", "--nofork", "--print-address=1", "--address=unix:path=" + folder + "/socket"},
      bus_env,
      {},
      folder});

  // The daemon prints its address once it accepts connections.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (address_.empty()) {
    const std::string printed = daemon_->standard_output();
    if (printed.find('\n') != std::string::npos) {
      address_ = printed.substr(0, printed.find('\n'));
      break;
    }
    if (!daemon_->running() || std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("the session bus did not start: " + daemon_->standard_error());
    }
    std::this_thread::sleep_for(2ms);
  }
  start_accessibility_bus(address_);
}

SessionBus::~SessionBus() {
  // The daemon leads a process group of its own, in which the services it started stay.
  const pid_t group = daemon_->pid();
  ::kill(-group, SIGTERM);
  if (!daemon_->wait_for_exit(2s) || !wait_for_group_end(group)) daemon_->kill_now();
  ::kill(-group, SIGKILL);
  wait_for_group_end(group);
}

void mark_pass(std::map<std::string, std::string>& env) {
  if (const char* mark = std::getenv("VIREL_BENCH_PASS")) env["VIREL_BENCH_PASS"] = mark;
}

bool wait_for_group_end(pid_t group) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (true) {
    bool alive = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      std::ifstream in(entry.path() / "stat");
      const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::size_t end = stat.rfind(')');
      if (end == std::string::npos) continue;
      std::istringstream rest(stat.substr(end + 1));
      char state = 0;
      pid_t parent = -1;
      pid_t process_group = -1;
      rest >> state >> parent >> process_group;
      if (process_group == group && state != 'Z') {
        alive = true;
        break;
      }
    }
    if (!alive) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace virel::bench
