/*
 * Starts Openbox as a service on the given display and judges it ready by asking the X server who
 * owns the manager selection.
 */
#include "window_manager.h"

#include <X11/Xlib.h>

namespace virel::e2e {
namespace {

// A window manager owns the manager selection of its screen while it runs (ICCCM 2.8).
bool manager_is_up(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  // The digit in WM_S0 is the screen number, so this looks at screen 0.
  const bool up = XGetSelectionOwner(display, XInternAtom(display, "WM_S0", False)) != None;
  XCloseDisplay(display);
  return up;
}

}  // namespace

DesktopService start_window_manager(const std::string& display, const std::filesystem::path& home) {
  // Settings and cache folders lie below this one, which keeps the configuration of the person
  // running the test out of it.
  const std::string folder = home.string();
  ChildOptions options{{"/usr/bin/openbox"},
                       {{"DISPLAY", display},
                        {"HOME", folder},
                        {"XDG_CONFIG_HOME", folder + "/config"},
                        {"XDG_CACHE_HOME", folder + "/cache"},
                        {"PATH", "/usr/bin:/bin"}},
                       {},
                       folder};
  return DesktopService("openbox", std::move(options), [display] { return manager_is_up(display); });
}

}  // namespace virel::e2e
