#include "gtk/desktop_identity_gtk.h"

#include <gdk/gdk.h>

namespace virel::gtk {

void set_desktop_identity(const std::string& identifier) {
  // The program name is WM_CLASS's instance part and, without a GApplication, the Wayland app id.
  g_set_prgname(identifier.c_str());
  // The class part; left alone, GDK would use the program name with its first letter capitalised,
  // which would no longer match the desktop entry.
  gdk_set_program_class(identifier.c_str());
}

}  // namespace virel::gtk
