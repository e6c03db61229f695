// The fixture of every end-to-end test: a virtual display per test program, a fresh home folder per
// test, the loopback server that stands in for the remote web application, and a probe of the
// display. Clients are the real executables, built from the real sources (see tests/e2e/CMakeLists.txt).
//
// Each test's clients share a private session bus that ends with the test (see session_bus.h). A
// test fails if it leaves anything behind: a process it started (the test program adopts every
// orphan, see process_tree.h; what is left is listed and ended), or a bus address published on the
// display, which the next test's clients would find. In a build with the sanitizers the clients
// run with the test program's sanitizer settings and ours; a report of one (in a folder of the
// test, or on a standard error in the home) ends the test's waits for pages at once and fails the
// test with the report.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback_server.h"
#include "session_bus.h"
#include "virtual_display.h"
#include "x11_probe.h"

namespace virel::e2e {

using namespace std::chrono_literals;

class ClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  // Ends the test's bus and checks what the test leaves, after the derived fixture's members (such
  // as a client it keeps) have gone.
  ~ClientTest() override;

  // The environment of a client run by a user of this test's home folder, on the test's bus.
  std::map<std::string, std::string> client_env();
  // The test's session bus, started by the first client_env().
  SessionBus& session_bus();
  // The test's bus activates the accessibility bus when a client asks for it, as a desktop
  // session's bus does (the engine's sandboxed web process asks for it at every start); this makes
  // it activate none, and the clients look for none. Before the first client_env().
  void without_accessibility_bus();
  // What the clients' sanitizers have reported so far, and forgetting it (for a test that causes a
  // report on purpose); empty in a build without them.
  std::string sanitizer_reports() const;
  void forget_sanitizer_reports();
  std::unique_ptr<ChildProcess> launch(const std::string& executable, std::map<std::string, std::string> env = {},
                                       std::vector<Limit> limits = {});
  std::unique_ptr<ChildProcess> launch_with_env(const std::string& executable, std::map<std::string, std::string> env,
                                                std::vector<Limit> limits = {});

  LoopbackServer& server();
  X11Probe& x11();
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path data_folder() const { return home_ / "data" / "cn.tarvelin.virel"; }
  static const std::string& display_name();
  // The processes that serve every test of the program (the display's server).
  static std::set<pid_t> suite_processes();

  // Closes the client's window as its close button would, and returns the exit status.
  std::optional<int> close_and_wait(ChildProcess& client, unsigned long window);

 private:
  static VirtualDisplay* display_;
  std::filesystem::path home_;
  std::vector<std::filesystem::path> error_outputs() const;
  std::filesystem::path reports_;  // AddressSanitizer's reports, outside the home that tests compare
  std::set<std::filesystem::path> forgotten_;  // outputs whose reports the test caused on purpose
  Accessibility accessibility_ = Accessibility::on_request;
  std::unique_ptr<SessionBus> bus_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<X11Probe> x11_;
  int run_counter_ = 0;
};

// A page for the loopback server that reports `script`'s result to /report/<name> once loaded.
std::string reporting_page(const std::string& name, const std::string& script);

}  // namespace virel::e2e
