// The harness that every end-to-end test stands on: the test's private session bus, with and
// without the accessibility bus, the search for processes a test leaves, and the sanitizers'
// reports of clients reaching the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <signal.h>

#include <thread>

#include "support/client_test.h"
#include "support/process_tree.h"

namespace virel::e2e {
namespace {

using ::testing::HasSubstr;

class HarnessTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    server().serve("/index.html", "text/html", reporting_page("loaded", "return 'loaded';"));
  }

  // Starts the client on the reporting page and waits for its window.
  std::unique_ptr<ChildProcess> start_client(unsigned long& window) {
    auto client = launch(VIREL_E2E_CLIENT);
    EXPECT_TRUE(server().wait_for_report("loaded", 30s)) << client->standard_error();
    const auto windows = x11().wait_for_windows(client->pid(), 1, 10s);
    EXPECT_EQ(windows.size(), 1u) << client->standard_error();
    window = windows.empty() ? 0 : windows[0];
    return client;
  }
};

// A variable of a running process's environment.
std::string environment_variable(pid_t pid, const std::string& name) {
  const std::string environment = read_text_file("/proc/" + std::to_string(pid) + "/environ");
  const std::string prefix = name + "=";
  for (std::size_t start = 0; start < environment.size();) {
    const std::size_t end = environment.find('\0', start);
    const std::string entry = environment.substr(start, end - start);
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "<unset>";
}

// One method call on the bus at `address`: the reply printed in GVariant text form, or the error.
std::string call(const std::string& address, const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  std::string out;
  if (connection != nullptr) {
    GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (reply != nullptr) {
      gchar* text = g_variant_print(reply, FALSE);
      out = text;
      g_free(text);
      g_variant_unref(reply);
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  } else if (parameters != nullptr) {
    g_variant_unref(g_variant_ref_sink(parameters));
  }
  if (error != nullptr) {
    out = std::string("error: ") + error->message;
    g_error_free(error);
  }
  return out;
}

std::string accessibility_bus_address(const std::string& session) {
  return call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr);
}

// The single string of a reply printed as ('text',).
std::string only_string(const std::string& reply) {
  const auto first = reply.find('\'');
  const auto last = reply.rfind('\'');
  return first == std::string::npos || last == first ? "" : reply.substr(first + 1, last - first - 1);
}

// Without the accessibility bus the test's bus activates nothing of it: the client finds no
// accessibility bus and looks for none, and nothing is published on the display for the next test.
TEST_F(HarnessTest, AClientRunsOnTheTestsBusWhichActivatesNothing) {
  without_accessibility_bus();
  unsigned long window = 0;
  auto client = start_client(window);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(environment_variable(client->pid(), "DBUS_SESSION_BUS_ADDRESS"), session_bus().address());
  EXPECT_THAT(accessibility_bus_address(session_bus().address()), HasSubstr("org.freedesktop.DBus.Error.ServiceUnknown"));
  EXPECT_THAT(x11().published_buses(), ::testing::IsEmpty());
  EXPECT_EQ(close_and_wait(*client, window), 0);
  // The engine's sandboxed web process says that it found no accessibility bus; nothing else.
  EXPECT_THAT(client->standard_error(), ::testing::Not(HasSubstr("CRITICAL")));
}

// By default, as on a desktop, the client's toolkit registers the application with the registry
// of the accessibility bus; the launcher has no display to publish the address on, and ends with
// the test's bus (the check of every test's end finds nothing left).
TEST_F(HarnessTest, AClientOnTheAccessibilityBusIsSeenByItsRegistry) {
  unsigned long window = 0;
  auto client = start_client(window);
  ASSERT_NE(window, 0u);
  const std::string address = only_string(accessibility_bus_address(session_bus().address()));
  ASSERT_THAT(address, HasSubstr("unix:"));
  std::string count;
  for (int i = 0; i < 100 && count.find("<1>") == std::string::npos; ++i) {
    count = call(address, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties",
                 "Get", g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"));
    if (count.find("<1>") == std::string::npos) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(count, "(<1>,)");
  EXPECT_THAT(x11().published_buses(), ::testing::IsEmpty());
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

// A process that leaves both its parent and its process group (here through setsid) is still the
// test program's, found at the test's end, named and ended.
TEST_F(HarnessTest, AProcessThatDetachesItselfIsFoundAndEnded) {
  ASSERT_EQ(run_command({"/bin/sh", "-c", "/usr/bin/setsid /bin/sleep 300 </dev/null >/dev/null 2>&1 &"},
                        {{"PATH", "/usr/bin:/bin"}}),
            0);
  std::vector<Leftover> left;
  for (int i = 0; i < 50 && left.empty(); ++i) {
    std::this_thread::sleep_for(20ms);
    left = end_leftovers(suite_processes(), 0ms);
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].command, "/bin/sleep 300");
  EXPECT_NE(::kill(left[0].pid, 0), 0);  // ended and reaped
}

// An address published on the display by an earlier program (here set by hand, as the
// accessibility launcher sets it) is found at the test's end and removed.
TEST_F(HarnessTest, AnAddressLeftOnTheDisplayIsFoundAndRemoved) {
  ASSERT_EQ(run_command({"/usr/bin/xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", "unix:path=/gone"},
                        {{"DISPLAY", display_name()}}),
            0);
  EXPECT_THAT(x11().published_buses(), ::testing::ElementsAre("AT_SPI_BUS unix:path=/gone"));
  x11().forget_published_buses();
  EXPECT_THAT(x11().published_buses(), ::testing::IsEmpty());
}

#ifdef VIREL_E2E_SANITIZER_FAULTS
// Built with the sanitizers only (the asan preset): the faults are undefined anywhere else.
struct SanitizerFault {
  const char* name;
  std::optional<int> status;
  const char* report;  // a part of the report; empty: no report
  bool on_standard_error;  // where the sanitizer writes it (see ClientTest::client_env)
};

void PrintTo(const SanitizerFault& fault, std::ostream* out) { *out << fault.name; }

class SanitizerReportTest : public ClientTest, public ::testing::WithParamInterface<SanitizerFault> {};

// The sanitizers' settings reach a client however the test builds its environment; a report
// reaches the test and ends its waits for pages at once; a block still allocated at exit is the
// engine's business and is not reported.
TEST_P(SanitizerReportTest, AReportOfAClientReachesTheTest) {
  const SanitizerFault& fault = GetParam();
  const std::filesystem::path output = home() / "faults";
  std::filesystem::create_directories(output);
  ChildProcess program({{VIREL_E2E_SANITIZER_FAULTS, fault.name}, client_env(), {}, output.string()});
  EXPECT_EQ(program.wait_for_exit(30s), fault.status);
  if (fault.on_standard_error) {
    EXPECT_THAT(program.standard_error(), HasSubstr(fault.report));
  } else {
    EXPECT_EQ(program.standard_error(), "");
  }
  const std::string reports = sanitizer_reports();
  if (*fault.report == '\0') {
    EXPECT_EQ(reports, "");
    return;
  }
  EXPECT_THAT(reports, HasSubstr(fault.report));
  EXPECT_THAT(reports, HasSubstr("sanitizer_faults.cpp"));
  const auto waiting = std::chrono::steady_clock::now();
  EXPECT_FALSE(server().wait_for_report("never", 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - waiting, 5s);
  forget_sanitizer_reports();
}

INSTANTIATE_TEST_SUITE_P(Faults, SanitizerReportTest,
                         ::testing::Values(SanitizerFault{"overflow", 1, "heap-buffer-overflow", false},
                                           SanitizerFault{"signed", 1, "signed integer overflow", true},
                                           SanitizerFault{"leak", 0, "", false}),
                         [](const ::testing::TestParamInfo<SanitizerFault>& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace virel::e2e
