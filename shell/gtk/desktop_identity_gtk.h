// The identity under which desktop shells know the running client: its program name and X11
// window class, which GTK also sends as the Wayland application id. Both are the application's
// identifier, the name of its installed desktop entry (whose StartupWMClass says the same), so that
// the shell matches the window to that entry: one group in the dock, the entry's icon and name.
//
//   if (!gtk_init_check(nullptr, nullptr)) return ...;
//   set_desktop_identity(setup.identifier);   // before the first window is created
#pragma once

#include <string>

namespace virel::gtk {

// Runs on the main thread after GTK is initialised (initialising resets the class to the program
// name with a capital letter) and before any window exists: windows take the identity when they
// are created.
void set_desktop_identity(const std::string& identifier);

}  // namespace virel::gtk
