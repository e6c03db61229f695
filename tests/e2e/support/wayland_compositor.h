// A Wayland compositor for end-to-end tests: Debian's Weston with its desktop shell, on its X11
// backend inside the test's virtual display, so that it has a seat (pointer and keyboard) that
// xdotool drives. Its one output is smaller than the client's window, so the shell puts the window
// at the output's top-left corner and the test knows where its edges are.
#pragma once

#include <filesystem>
#include <string>

#include "desktop_service.h"

namespace virel::e2e {

constexpr const char* kWaylandSocket = "wayland-virel";

// Up once it returns: listening on `runtime_dir`/kWaylandSocket. `home` holds its settings and output.
DesktopService start_wayland_compositor(const std::string& x_display, const std::filesystem::path& runtime_dir,
                                        const std::filesystem::path& home);

}  // namespace virel::e2e
