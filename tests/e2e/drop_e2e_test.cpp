// Files dropped on the window (XDND from a test drag source, as a file manager drops them): a page
// that takes drops receives them in its own drop handler; a page that does not stays where it is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "support/client_test.h"
#include "support/xdnd_source.h"

namespace virel::e2e {
namespace {

using ::testing::Each;
using ::testing::Optional;
using ::testing::StartsWith;

class DropTest : public ClientTest {
 protected:
  // A page that says where it is, every few hundred milliseconds.
  std::string page(const std::string& script) {
    return R"(<!doctype html><html><head><meta charset="utf-8"></head><body style="margin:0;height:100vh"><script>
setInterval(() => fetch('/report/alive', {method: 'POST', body: location.href}), 200);
)" + script + "</script></body></html>";
  }

  std::filesystem::path homework() {
    const std::filesystem::path file = home() / "作业 1.txt";
    std::ofstream(file) << "my homework";
    return file;
  }

  std::string file_uri(const std::filesystem::path& file) {
    // Percent-encoded as file managers write it.
    std::string uri = "file://";
    for (unsigned char c : file.string()) {
      if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
        uri += static_cast<char>(c);
      } else {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        uri += escaped;
      }
    }
    return uri;
  }

  unsigned long open_window(ChildProcess& client) {
    EXPECT_TRUE(server().wait_for_report("alive", 30s)) << client.standard_error();
    const auto windows = x11().wait_for_windows(client.pid(), 1, 10s);
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? 0 : windows[0];
  }
};

// WebKitGTK gives a drop handler's dataTransfer the types of a drop from another program but no
// files: its DataTransfer grants file access on the Apple ports only (a compiled-in rule, the same
// with a GTK drag source as with this one, with or without the engine's sandbox), hides the "Files"
// type and leaves the file: addresses out of getData('text/uri-list'). A file input that the files
// are dropped on receives them (drag_events_e2e_test.cpp). The report carries whether "Files" is
// among the types and how many files the handler got, for the day the engine hands them over.
TEST_F(DropTest, APageThatTakesDropsReceivesThemInItsOwnHandler) {
  server().serve("/index.html", "text/html", page(R"(
document.addEventListener('dragover', e => e.preventDefault());
document.addEventListener('drop', e => {
  e.preventDefault();
  const types = e.dataTransfer.types;
  fetch('/report/dropped', {method: 'POST', body: [e.type, types.includes('text/uri-list'), types.includes('Files'), e.dataTransfer.files.length].join(' ')});
});)"));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = open_window(*client);
  const std::filesystem::path file = homework();
  const DropOutcome outcome = drop_files(display_name(), window, 300, 300, {file_uri(file)}, 10s);
  EXPECT_TRUE(outcome.entered);
  EXPECT_TRUE(outcome.accepted);
  EXPECT_THAT(server().wait_for_report("dropped", 10s), Optional(StartsWith("drop true ")));
  EXPECT_THAT(server().reports("alive"), Each(server().origin() + "/index.html"));
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

TEST_F(DropTest, APageThatDoesNotTakeDropsStaysWhereItIs) {
  server().serve("/index.html", "text/html", page(""));
  auto client = launch(VIREL_E2E_CLIENT);
  const unsigned long window = open_window(*client);
  drop_files(display_name(), window, 300, 300, {file_uri(homework())}, 10s);
  const std::size_t after_drop = server().reports("alive").size();
  ASSERT_TRUE(server().wait_for_report("alive", 10s, after_drop + 5));  // the page lives on
  EXPECT_THAT(server().reports("alive"), Each(server().origin() + "/index.html"));
  EXPECT_EQ(close_and_wait(*client, window), 0);
}

}  // namespace
}  // namespace virel::e2e
