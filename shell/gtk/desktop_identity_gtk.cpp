#include "gtk/desktop_identity_gtk.h"

#include <gdk/gdk.h>

namespace virel::gtk {

void set_desktop_identity(const std::string& identifier) {
  // WM_CLASS's instance part and, without a GApplication, the Wayland app id. GLib keeps program
  // names interned, so the name it set while GTK started stays valid for whoever read it.
  g_set_prgname(identifier.c_str());
  // WM_CLASS's class part, which would otherwise be the executable's name, capitalised.
  gdk_set_program_class(identifier.c_str());
}

}  // namespace virel::gtk
