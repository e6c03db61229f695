// The fixture of every end-to-end test: a virtual display and a session bus per test program, a
// fresh home folder per test, the loopback server that stands in for the remote web application,
// and a probe of the display. Clients are the real executables, built from the real sources (see tests/e2e/CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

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
  void TearDown() override;

  // The environment of a client run by a user of this test's home folder.
  std::map<std::string, std::string> client_env() const;
  std::unique_ptr<ChildProcess> launch(const std::string& executable, std::map<std::string, std::string> env = {},
                                       std::vector<Limit> limits = {});
  std::unique_ptr<ChildProcess> launch_with_env(const std::string& executable, std::map<std::string, std::string> env,
                                                std::vector<Limit> limits = {});

  LoopbackServer& server();
  X11Probe& x11();
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path data_folder() const { return home_ / "data" / "cn.tarvelin.virel"; }
  static const std::string& display_name();

  // Closes the client's window as its close button would, and returns the exit status.
  std::optional<int> close_and_wait(ChildProcess& client, unsigned long window);

 private:
  static VirtualDisplay* display_;
  static SessionBus* bus_;
  std::filesystem::path home_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<X11Probe> x11_;
  int run_counter_ = 0;
};

// A page for the loopback server that reports `script`'s result to /report/<name> once loaded.
std::string reporting_page(const std::string& name, const std::string& script);

}  // namespace virel::e2e
