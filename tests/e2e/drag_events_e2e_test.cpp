// Files dragged onto a local page of a window whose record turns the shell's drag-and-drop
// handling on (XDND from the test drag source, as a file manager drags them): the page's file input
// receives the file, and the page hears the shell's drag events with the paths and the position.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "support/client_test.h"
#include "support/xdnd_source.h"

namespace virel::e2e {
namespace {

using ::testing::ElementsAre;
using Json = nlohmann::json;

class DragEventsTest : public ClientTest {
 protected:
  // The names of the events of one reported drag.
  static std::vector<std::string> names(const Json& drag) {
    std::vector<std::string> result;
    for (const Json& event : drag) result.push_back(event["name"].get<std::string>());
    return result;
  }
};

TEST_F(DragEventsTest, ALocalPageGetsTheFileAndTheShellsDragEvents) {
  const std::filesystem::path file = home() / "homework.txt";
  std::ofstream(file) << "my homework";
  const std::string uri = "file://" + file.string();
  auto client = launch(VIREL_E2E_DROPS_CLIENT);
  ASSERT_EQ(server().wait_for_report("ready", 30s), "{}") << client->standard_error();
  const auto windows = x11().wait_for_windows(client->pid(), 1, 10s);
  ASSERT_EQ(windows.size(), 1u);

  const DropOutcome dropped = drop_files(display_name(), windows[0], 300, 300, {uri}, 10s);
  EXPECT_TRUE(dropped.accepted);
  EXPECT_EQ(server().wait_for_report("files", 10s), R"([{"name":"homework.txt","size":11}])");
  const auto drop = server().wait_for_report("drag", 10s);
  ASSERT_TRUE(drop);
  const Json drop_events = Json::parse(*drop);
  EXPECT_THAT(names(drop_events), ElementsAre("enter", "over", "over", "drop"));
  EXPECT_EQ(drop_events.back()["payload"], Json::parse(R"({"paths":[")" + file.string() + R"("],"position":{"x":300,"y":300}})"));

  // Dragged in and taken away again: the page hears the leave, and gets no file.
  drop_files(display_name(), windows[0], 200, 200, {uri}, 10s, DragEnd::leave);
  const auto left = server().wait_for_report("drag", 10s, 2);
  ASSERT_TRUE(left);
  const Json leave_events = Json::parse(*left);
  EXPECT_THAT(names(leave_events), ElementsAre("enter", "over", "over", "leave"));
  EXPECT_EQ(leave_events.back()["payload"], Json::object());
  EXPECT_EQ(server().reports("files").size(), 1u);
  EXPECT_EQ(close_and_wait(*client, windows[0]), 0);
}

}  // namespace
}  // namespace virel::e2e
