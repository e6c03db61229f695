// A Wayland compositor for end-to-end tests: Debian's Weston with its desktop shell, on its X11
// backend inside the test's virtual display, so that it has a seat (pointer and keyboard) that
// xdotool drives. Its one output is smaller than the client's window, so the shell puts the window
// at the output's top-left corner and the test knows where its edges are.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace virel::e2e {

class WaylandCompositor {
 public:
  static constexpr const char* kSocket = "wayland-virel";
  static constexpr int kOutputWidth = 1280;
  static constexpr int kOutputHeight = 800;

  // Listens on `runtime_dir`/kSocket; throws std::runtime_error if it does not come up.
  WaylandCompositor(const std::string& x_display, const std::filesystem::path& runtime_dir,
                    const std::filesystem::path& home);
  ~WaylandCompositor();
  WaylandCompositor(const WaylandCompositor&) = delete;
  WaylandCompositor& operator=(const WaylandCompositor&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace virel::e2e
