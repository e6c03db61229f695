#include "gtk/frame_extents_gtk.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <poll.h>

#include <chrono>
#include <optional>

namespace virel::gtk {
namespace {

// A manager that offers the request answers at once; one that does not answer in this time gets
// the window placed by its content area, as on a bare X server.
constexpr std::chrono::milliseconds kAnswerTime{300};

// _NET_FRAME_EXTENTS: left, right, top, bottom, as CARDINALs (X pixels, so physical pixels).
std::optional<FrameInsets> read_frame_extents(Display* display, Window window, Atom extents) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) != Success) {
    return std::nullopt;
  }
  std::optional<FrameInsets> frame;
  if (data != nullptr && type == XA_CARDINAL && format == 32 && count == 4) {
    const auto* values = reinterpret_cast<const long*>(data);  // format 32 comes as longs
    frame = FrameInsets{values[0], values[2], values[1], values[3]};
  }
  if (data != nullptr) XFree(data);
  return frame;
}

// The manager's answer: a change of _NET_FRAME_EXTENTS on the window (the toolkit has the server
// report the property changes of its top-level windows).
struct Answer {
  Window window;
  Atom extents;
  bool seen = false;
};

// Looks at each queued event and takes none out, so that the toolkit still gets them all.
Bool note_answer(Display*, XEvent* event, XPointer raw) {
  auto* answer = reinterpret_cast<Answer*>(raw);
  if (event->type == PropertyNotify && event->xproperty.window == answer->window &&
      event->xproperty.atom == answer->extents && event->xproperty.state == PropertyNewValue) {
    answer->seen = true;
  }
  return False;
}

}  // namespace

// The freedesktop.org Extended Window Manager Hints 1.5 (_NET_REQUEST_FRAME_EXTENTS)
FrameInsets frame_extents(GtkWindow* window) {
  GdkDisplay* gdk_display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!GDK_IS_X11_DISPLAY(gdk_display) || !gtk_window_get_decorated(window)) return {};
  if (!gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(GTK_WIDGET(window)),
                                           gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"))) {
    return {};
  }
  gtk_widget_realize(GTK_WIDGET(window));
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const Window xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
  Answer answer{xid, gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_FRAME_EXTENTS")};

  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = xid;
  request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_REQUEST_FRAME_EXTENTS");
  request.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  // A window realized earlier may have its frame already.
  if (auto frame = read_frame_extents(display, xid, answer.extents)) return *frame;

  // Then each event from the server is looked at as it comes, until the answer or the deadline.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  while (true) {
    XEvent ignored;
    XCheckIfEvent(display, &ignored, &note_answer, reinterpret_cast<XPointer>(&answer));
    if (answer.seen) return read_frame_extents(display, xid, answer.extents).value_or(FrameInsets{});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(left.count()) + 1);
  }
}

}  // namespace virel::gtk
