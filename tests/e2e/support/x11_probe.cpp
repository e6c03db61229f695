/*
 * Reads and steers other programs' windows over an X connection of its own. Most questions go
 * through property(), which returns raw bytes that the public methods check for size and then read
 * as longs; requests to a client or its window manager go through send_message(). The counts of
 * created and mapped windows come from events on the root window, which the constructor subscribes
 * to and drain_events() collects when a count is asked for.
 */
#include "x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace virel::e2e {
namespace {

Display* as_display(void* raw) { return static_cast<Display*>(raw); }

// Returns the value's bytes, or an empty vector when the property is absent, has another type or
// is empty. Callers therefore check the size before they read an item.
std::vector<unsigned char> property(Display* display, Window window, const char* name, Atom type) {
  Atom actual_type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned char> bytes;
  // The length is counted in 32-bit units, so the limit is 64 MiB and the value is read in one
  // request.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 24, False, type, &actual_type,
                         &format, &items, &remaining, &data) == Success &&
      data != nullptr) {
    // 32-bit items are delivered as longs.
    const std::size_t item_size = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    // Where a long has 8 bytes, four 32-bit items make 4 * 8 = 32 bytes here, not 16. Readers of
    // the result must step by sizeof(long).
    bytes.assign(data, data + items * item_size);
    XFree(data);
  }
  return bytes;
}

// A client message about `window`, sent to `target` (the window itself, or the root for its manager).
void send_message(Display* display, Window target, Window window, const char* type, long mask,
                  std::array<long, 2> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = data[0];
  event.xclient.data.l[1] = data[1];
  // The mask decides who gets the event: with NoEventMask it goes to the client that created the
  // target window, otherwise to the clients that selected one of those events on it.
  XSendEvent(display, target, False, mask, &event);
  XSync(display, False);
}

// A client's window can go away between the probe's listing of windows and its next question about
// one; Xlib's default handler would end the test process for that. Such a window is simply gone:
// the failed request returns its error status, which every caller already handles.
int ignore_vanished_windows(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) return 0;
  char text[256];
  XGetErrorText(error->display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "X error in the test's probe: %s\n", text);
  std::abort();
}

// The selection that libdbus's X11 autolaunch owns for this user and machine:
// _DBUS_SESSION_BUS_SELECTION_<user name>_<machine id>.
std::string autolaunch_selection() {
  std::string machine;
  for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
    // The first file with a non-empty first line wins; the second is read only if the first gives
    // nothing.
    if (std::getline(std::ifstream(path), machine) && !machine.empty()) break;
  }
  const passwd* user = getpwuid(getuid());
  return std::string("_DBUS_SESSION_BUS_SELECTION_") + (user != nullptr ? user->pw_name : "") + "_" + machine;
}

}  // namespace

X11Probe::X11Probe(const std::string& display) {
  XSetErrorHandler(&ignore_vanished_windows);
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
  // A window of a client that ends can vanish between listing it and looking at it: the failed
  // request then reads as "not there" instead of Xlib's default, which ends the test program.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // The server now reports the creation and mapping of the root's direct children to this
  // connection. The sync below makes sure this is in force before the constructor returns, so a
  // client started afterwards is counted from its first window.
  XSelectInput(as_display(display_), DefaultRootWindow(as_display(display_)), SubstructureNotifyMask);
  XSync(as_display(display_), False);
}

X11Probe::~X11Probe() { XCloseDisplay(as_display(display_)); }

std::vector<unsigned long> X11Probe::windows_of(pid_t pid) {
  Display* d = as_display(display_);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<unsigned long> found;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
  std::vector<Window> candidates(children, children + count);
  if (children) XFree(children);
  // A window manager puts the windows it manages inside frames and lists them on the root.
  const std::vector<unsigned char> managed = property(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW);
  const auto* listed = reinterpret_cast<const long*>(managed.data());
  candidates.insert(candidates.end(), listed, listed + managed.size() / sizeof(long));
  for (const Window candidate : candidates) {
    XWindowAttributes attributes;
    // A window that has gone fails the request, and one that is unmapped or has an unmapped
    // ancestor is not viewable. Both are passed over.
    if (!XGetWindowAttributes(d, candidate, &attributes) || attributes.map_state != IsViewable) continue;
    const std::vector<unsigned char> owner = property(d, candidate, "_NET_WM_PID", XA_CARDINAL);
    // The size check comes first because a window need not carry a process id; such a window
    // belongs to nobody here.
    if (owner.size() >= sizeof(long) && *reinterpret_cast<const long*>(owner.data()) == pid) found.push_back(candidate);
  }
  return found;
}

std::vector<unsigned long> X11Probe::wait_for_windows(pid_t pid, std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // This look comes before the deadline is tested, so even a zero timeout reports the windows
  // already there.
  std::vector<unsigned long> found = windows_of(pid);
  while (found.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    found = windows_of(pid);
  }
  return found;
}

std::string X11Probe::title_bytes(unsigned long window) {
  Display* d = as_display(display_);
  // The type has to match too: a title stored as anything but UTF8_STRING reads as empty.
  const std::vector<unsigned char> bytes = property(d, window, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
  return std::string(bytes.begin(), bytes.end());
}

WindowBox X11Probe::box(unsigned long window) {
  Display* d = as_display(display_);
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, window, &attributes);
  int x = 0;
  int y = 0;
  Window child = 0;
  // The x and y among the attributes are relative to the parent, which is a frame under a
  // reparenting window manager. Translating the window's own (0, 0) to the root gives its place on
  // the screen.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return WindowBox{x, y, attributes.width, attributes.height};
}

std::optional<std::pair<int, int>> X11Probe::min_size(unsigned long window) {
  XSizeHints hints;
  long supplied = 0;
  // The minimum fields mean something only when the PMinSize flag is set, so hints without it
  // count as no minimum.
  if (!XGetWMNormalHints(as_display(display_), window, &hints, &supplied) || !(hints.flags & PMinSize)) return std::nullopt;
  return std::make_pair(hints.min_width, hints.min_height);
}

std::vector<std::uint32_t> X11Probe::icon_sizes(unsigned long window) {
  const std::vector<unsigned char> bytes = property(as_display(display_), window, "_NET_WM_ICON", XA_CARDINAL);
  const auto* items = reinterpret_cast<const long*>(bytes.data());
  const std::size_t count = bytes.size() / sizeof(long);
  std::vector<std::uint32_t> sizes;
  // The property holds icons back to back: width, height, then one item per pixel. A 16 x 16 icon
  // takes 2 + 256 = 258 items, so the next header is at index 258. The condition asks for both
  // header items before reading them.
  for (std::size_t i = 0; i + 1 < count;) {
    const auto width = static_cast<std::uint32_t>(items[i]);
    const auto height = static_cast<std::uint32_t>(items[i + 1]);
    sizes.push_back(width);
    sizes.push_back(height);
    // The product is computed as size_t, because two 32-bit sizes could overflow 32 bits.
    i += 2 + std::size_t{width} * height;
  }
  return sizes;
}

void X11Probe::resize(unsigned long window, int width, int height) {
  XResizeWindow(as_display(display_), window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // After this the server has processed the request, but a window manager that intercepts it may
  // still choose another size or apply it later.
  XSync(as_display(display_), False);
}

void X11Probe::request_close(unsigned long window) {
  Display* d = as_display(display_);
  // This asks and does not force: the client receives the message and decides for itself whether
  // to close.
  send_message(d, window, window, "WM_PROTOCOLS", NoEventMask,
               {static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)), CurrentTime});
}

std::optional<X11Probe::Frame> X11Probe::frame_extents(unsigned long window) {
  const std::vector<unsigned char> bytes = property(as_display(display_), window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  // The four values are left, right, top and bottom, in that order. Any other length means there
  // is no usable answer.
  if (bytes.size() != 4 * sizeof(long)) return std::nullopt;
  const auto* values = reinterpret_cast<const long*>(bytes.data());
  return Frame{static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
               static_cast<int>(values[3])};
}

void X11Probe::close_through_window_manager(unsigned long window) {
  Display* d = as_display(display_);
  // Source 2: a pager, acting for the user.
  send_message(d, DefaultRootWindow(d), window, "_NET_CLOSE_WINDOW", SubstructureRedirectMask | SubstructureNotifyMask,
               {CurrentTime, 2});
}

void X11Probe::minimize(unsigned long window) {
  Display* d = as_display(display_);
  send_message(d, DefaultRootWindow(d), window, "WM_CHANGE_STATE", SubstructureRedirectMask | SubstructureNotifyMask,
               {IconicState, 0});
}

bool X11Probe::minimized(unsigned long window) {
  Display* d = as_display(display_);
  const Atom state = XInternAtom(d, "WM_STATE", False);
  const std::vector<unsigned char> bytes = property(d, window, "WM_STATE", state);
  // WM_STATE has a type of the same name, and its first item is the state. A window without the
  // property counts as not minimised.
  return bytes.size() >= sizeof(long) && *reinterpret_cast<const long*>(bytes.data()) == IconicState;
}

std::optional<unsigned long> X11Probe::active_window() {
  Display* d = as_display(display_);
  const std::vector<unsigned char> bytes = property(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (bytes.size() != sizeof(long)) return std::nullopt;
  // A manager that reports no active window by storing None yields 0 here, not an empty optional.
  return *reinterpret_cast<const unsigned long*>(bytes.data());
}

void X11Probe::drain_events() {
  Display* d = as_display(display_);
  // The sync brings in the events the server has generated so far, so the loop can empty the queue
  // without blocking.
  XSync(d, False);
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    // Only the root's direct children are reported, so the frames a window manager makes are
    // counted as well.
    if (event.type == CreateNotify) ++created_;
    if (event.type == MapNotify) ++mapped_;
  }
}

std::vector<std::string> X11Probe::published_buses() {
  Display* d = as_display(display_);
  std::vector<std::string> published;
  // With True the atom is looked up but not created; None means that no client has ever used the
  // name, so nothing can be published under it.
  if (XInternAtom(d, "AT_SPI_BUS", True) != None) {
    const std::vector<unsigned char> address = property(d, DefaultRootWindow(d), "AT_SPI_BUS", XA_STRING);
    if (!address.empty()) published.push_back("AT_SPI_BUS " + std::string(address.begin(), address.end()));
  }
  const std::string selection = autolaunch_selection();
  if (const Atom atom = XInternAtom(d, selection.c_str(), True); atom != None && XGetSelectionOwner(d, atom) != None) {
    published.push_back("the owner of " + selection);
  }
  return published;
}

void X11Probe::forget_published_buses() {
  Display* d = as_display(display_);
  if (const Atom atom = XInternAtom(d, "AT_SPI_BUS", True); atom != None) {
    XDeleteProperty(d, DefaultRootWindow(d), atom);
    // The removal has reached the server before this returns, so a client started next does not
    // find the address. The autolaunch selection is left as it is.
    XSync(d, False);
  }
}

int X11Probe::windows_created() {
  // Draining updates both counters, so asking for one count loses nothing of the other.
  drain_events();
  return created_;
}

int X11Probe::windows_mapped() {
  drain_events();
  return mapped_;
}

}  // namespace virel::e2e
