#include "client_test.h"

#include <unistd.h>

#include <cstdlib>

#include "process_tree.h"

namespace virel::e2e {
namespace {

// The sanitizers the clients were built with (VIREL_SANITIZE), empty in a plain build.
constexpr bool kSanitized = sizeof(VIREL_E2E_SANITIZERS) > 1;

// The test program's own setting of a sanitizer (from the environment that runs it), then ours,
// which come later and so win.
std::string sanitizer_options(const char* variable, const std::string& ours) {
  const char* given = std::getenv(variable);
  return given != nullptr && *given != '\0' ? std::string(given) + ":" + ours : ours;
}

}  // namespace

VirtualDisplay* ClientTest::display_ = nullptr;

void ClientTest::SetUpTestSuite() {
  if (display_ == nullptr) {
    adopt_orphans();
    display_ = new VirtualDisplay();
  }
}

void ClientTest::TearDownTestSuite() {
  delete display_;
  display_ = nullptr;
}

const std::string& ClientTest::display_name() { return display_->name(); }

std::set<pid_t> ClientTest::suite_processes() { return {display_ != nullptr ? display_->pid() : 0}; }

void ClientTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "virel-e2e-XXXXXX").string();
  home_ = mkdtemp(pattern.data());
  for (const char* sub : {"data", "cache", "config", "runtime"}) std::filesystem::create_directories(home_ / sub);
  std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
  if (kSanitized) {
    std::string reports = (std::filesystem::temp_directory_path() / "virel-e2e-reports-XXXXXX").string();
    reports_ = mkdtemp(reports.data());
  }
}

ClientTest::~ClientTest() {
  bus_.reset();
  // The display's own server is the test program's; everything else has ended with the test's
  // clients and bus, or ends in a moment (the engine's helpers end when their client has).
  for (const Leftover& left : end_leftovers(suite_processes(), 10s)) {
    ADD_FAILURE() << "left running by the test (now ended): " << left.pid << " " << left.command;
  }
  if (display_ != nullptr) {
    for (const std::string& published : x11().published_buses()) {
      ADD_FAILURE() << "left on the display by the test (now removed): " << published;
    }
    x11().forget_published_buses();
  }
  if (const std::string reports = sanitizer_reports(); !reports.empty()) {
    ADD_FAILURE() << "a sanitizer reported in a client of the test:\n" << reports;
  }
  x11_.reset();
  server_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(home_, ignored);
  if (!reports_.empty()) std::filesystem::remove_all(reports_, ignored);
}

SessionBus& ClientTest::session_bus() {
  if (!bus_) bus_ = std::make_unique<SessionBus>(accessibility_);
  return *bus_;
}

void ClientTest::without_accessibility_bus() {
  if (bus_) ADD_FAILURE() << "without_accessibility_bus() comes before the test's first client_env()";
  accessibility_ = Accessibility::off;
}

// The standard error files of the test's programs: each has a folder of the home for its output.
std::vector<std::filesystem::path> ClientTest::error_outputs() const {
  std::vector<std::filesystem::path> found;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(home_, missing)) {
    const std::filesystem::path error = entry.path() / "stderr";
    if (entry.is_directory(missing) && std::filesystem::is_regular_file(error, missing)) found.push_back(error);
  }
  return found;
}

std::string ClientTest::sanitizer_reports() const {
  std::string all;
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(reports_, missing)) {
    all += "--- " + entry.path().filename().string() + "\n" + read_text_file(entry.path().string());
  }
  if (!kSanitized) return all;
  for (const std::filesystem::path& error : error_outputs()) {
    if (forgotten_.contains(error)) continue;
    const std::string text = read_text_file(error.string());
    const std::size_t found = text.find(": runtime error: ");
    if (found == std::string::npos) continue;
    const std::size_t line = text.rfind('\n', found);
    all += "--- " + error.lexically_relative(home_).string() + "\n" +
           text.substr(line == std::string::npos ? 0 : line + 1);
  }
  return all;
}

void ClientTest::forget_sanitizer_reports() {
  std::error_code missing;
  for (const auto& entry : std::filesystem::directory_iterator(reports_, missing)) {
    std::filesystem::remove(entry.path(), missing);
  }
  for (const std::filesystem::path& error : error_outputs()) forgotten_.insert(error);
}

std::map<std::string, std::string> ClientTest::client_env() {
  std::map<std::string, std::string> env = {
      {"DISPLAY", display_->name()},
      {"HOME", home_.string()},
      {"XDG_DATA_HOME", (home_ / "data").string()},
      {"XDG_CACHE_HOME", (home_ / "cache").string()},
      {"XDG_CONFIG_HOME", (home_ / "config").string()},
      {"XDG_RUNTIME_DIR", (home_ / "runtime").string()},
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
  };
  session_bus().add_to(env);
  if (kSanitized) {
    // The engine's allocations that live until exit are not ours to report as leaks; the first
    // report ends the client. AddressSanitizer writes its report to <reports>/report.<pid>.
    // UndefinedBehaviorSanitizer's runtime (in GCC's builds a library of its own beside ASan's)
    // writes to standard error whatever its log_path says, so the test reads it there.
    env["ASAN_OPTIONS"] = sanitizer_options(
        "ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1:log_path=" + (reports_ / "report").string());
    env["UBSAN_OPTIONS"] = sanitizer_options("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1");
  }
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
  if (!server_) {
    server_ = std::make_unique<LoopbackServer>(VIREL_E2E_PORT);
    // A client that has reported has ended: waiting for its pages would only wait out the time.
    server_->give_up_when([this] { return !sanitizer_reports().empty(); });
  }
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
