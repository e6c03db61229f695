// The identity under which desktop shells know the running client: its program name and X11
// window class, which GTK also sends as the Wayland application id. Both are the application's
// identifier, the name of its installed desktop entry (whose StartupWMClass says the same), so that
// the shell matches the window to that entry: one group in the dock, the entry's icon and name.
//
//   set_desktop_identity(context.config.identifier);   // before gtk_init_check()
#pragma once

#include <string>

namespace virel::gtk {

// Must run on the main thread before GTK opens the display, so that every window is created
// with the identity.
void set_desktop_identity(const std::string& identifier);

}  // namespace virel::gtk
