/*
 * Checks that drag_event() turns a drag phase into the matching event kind and a JSON payload:
 * entering, moving over and dropping carry the paths and position, leaving carries an empty
 * object.
 */
#include "core/window/drag_event.h"

#include <gtest/gtest.h>

namespace virel {
namespace {

TEST(DragEvent, CarriesThePathsAndThePositionUntilTheDragLeaves) {
  const std::vector<std::string> paths{"/home/ada/作业 1.pdf", "/tmp/a\"b"};
  const std::pair<DragPhase, WindowEvent::Kind> phases[] = {
      {DragPhase::entered, WindowEvent::Kind::drag_entered},
      {DragPhase::over, WindowEvent::Kind::drag_over},
      {DragPhase::dropped, WindowEvent::Kind::drag_dropped},
  };
  for (const auto& [phase, kind] : phases) {
    const WindowEvent event = drag_event(phase, paths, Position{120, 48.5});
    EXPECT_EQ(event.kind, kind);
    EXPECT_EQ(event.payload.serialize(), R"({"paths":["/home/ada/作业 1.pdf","/tmp/a\"b"],"position":{"x":120,"y":48.5}})");
  }
  // Paths and a position are passed here too, so the empty payload shows that the phase alone
  // drops them.
  const WindowEvent left = drag_event(DragPhase::left, paths, Position{1, 2});
  EXPECT_EQ(left.kind, WindowEvent::Kind::drag_left);
  EXPECT_EQ(left.payload.serialize(), "{}");
}

}  // namespace
}  // namespace virel
