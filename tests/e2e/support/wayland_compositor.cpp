/*
 * Writes Weston's settings, then starts it as a service on the given X display, with a check that
 * tells when it is ready.
 */
#include "wayland_compositor.h"

#include <fstream>

namespace virel::e2e {

DesktopService start_wayland_compositor(const std::string& x_display, const std::filesystem::path& runtime_dir,
                                        const std::filesystem::path& home) {
  // The folder comes first, because an ofstream does not create missing directories and would fail
  // without a word.
  std::filesystem::create_directories(home);
  const std::filesystem::path config = home / "weston.ini";
  // No panel: the whole output is the work area. No idle blanking during the test.
  std::ofstream(config) << "[core]\nidle-time=0\n[shell]\npanel-position=none\n";
  ChildOptions options{{"/usr/bin/weston", "--backend=x11-backend.so", "--config=" + config.string(),
                        std::string("--socket=") + kWaylandSocket,
                        "--width=1280", "--height=800"},
                       {{"DISPLAY", x_display},
                        {"XDG_RUNTIME_DIR", runtime_dir.string()},
                        {"HOME", home.string()},
                        {"PATH", "/usr/bin:/bin"}},
                       {},
                       home.string()};
  const std::filesystem::path socket = runtime_dir / kWaylandSocket;
  // The socket's file is the sign of readiness. The check holds its own copy of the path, so it
  // does not depend on this function's locals.
  return DesktopService("weston", std::move(options), [socket] { return std::filesystem::exists(socket); });
}

}  // namespace virel::e2e
