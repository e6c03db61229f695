#include "client_test.h"

#include <unistd.h>

#include <cstdlib>

namespace virel::e2e {

VirtualDisplay* ClientTest::display_ = nullptr;
SessionBus* ClientTest::bus_ = nullptr;

void ClientTest::SetUpTestSuite() {
  if (display_ == nullptr) display_ = new VirtualDisplay();
  if (bus_ == nullptr) bus_ = new SessionBus(display_->name());
}

void ClientTest::TearDownTestSuite() {
  delete bus_;
  bus_ = nullptr;
  delete display_;
  display_ = nullptr;
}

const std::string& ClientTest::display_name() { return display_->name(); }

void ClientTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "virel-e2e-XXXXXX").string();
  home_ = mkdtemp(pattern.data());
  for (const char* sub : {"data", "cache", "config", "runtime"}) std::filesystem::create_directories(home_ / sub);
  std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
}

void ClientTest::TearDown() {
  x11_.reset();
  server_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
}

std::map<std::string, std::string> ClientTest::client_env() const {
  std::map<std::string, std::string> env = {
      {"DISPLAY", display_->name()},
      {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
      {"HOME", home_.string()},
      {"XDG_DATA_HOME", (home_ / "data").string()},
      {"XDG_CACHE_HOME", (home_ / "cache").string()},
      {"XDG_CONFIG_HOME", (home_ / "config").string()},
      {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
  };
  return env;
}

std::unique_ptr<ChildProcess> ClientTest::launch(const std::string& executable, std::map<std::string, std::string> env,
                                                 std::vector<Limit> limits) {
  std::map<std::string, std::string> full = client_env();
  for (auto& [name, value] : env) full[name] = value;
  return launch_with_env(executable, std::move(full), std::move(limits));
}

std::unique_ptr<ChildProcess> ClientTest::launch_with_env(const std::string& executable,
                                                          std::map<std::string, std::string> env,
                                                          std::vector<Limit> limits) {
  const std::filesystem::path output = home_ / ("run-" + std::to_string(++run_counter_));
  std::filesystem::create_directories(output);
  return std::make_unique<ChildProcess>(ChildOptions{{executable}, std::move(env), std::move(limits), output.string()});
}

LoopbackServer& ClientTest::server() {
  if (!server_) server_ = std::make_unique<LoopbackServer>(VIREL_E2E_PORT);
  return *server_;
}

X11Probe& ClientTest::x11() {
  if (!x11_) x11_ = std::make_unique<X11Probe>(display_->name());
  return *x11_;
}

std::optional<int> ClientTest::close_and_wait(ChildProcess& client, unsigned long window) {
  x11().request_close(window);
  return client.wait_for_exit(15s);
}

std::string reporting_page(const std::string& name, const std::string& script) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>test page</title></head><body><script>\n"
         "(async () => {\n"
         "  let result;\n"
         "  try { result = await (async () => { " + script + " })(); } catch (e) { result = 'error: ' + e; }\n"
         "  await fetch('/report/" + name + "', {method: 'POST', body: typeof result === 'string' ? result : JSON.stringify(result)});\n"
         "})();\n"
         "</script></body></html>";
}

}  // namespace virel::e2e
