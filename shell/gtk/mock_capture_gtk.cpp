// The client captures from real devices. A weak definition, so that a test client may link one of
// its own (under Xvfb there is no camera).
#include "gtk/permissions_gtk.h"

namespace virel::gtk {

__attribute__((weak)) bool use_mock_capture_devices() { return false; }

}  // namespace virel::gtk
