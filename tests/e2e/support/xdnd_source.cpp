/*
 * Plays the source's side of an XDND drag from a connection and window of its own. drop_files()
 * announces the drag, sends positions and waits for the answer to each, then drops or leaves.
 * During these waits wait_for() also serves the file list, because the target asks for it through
 * the selection while the source is waiting for a protocol message.
 */
#include "xdnd_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>
#include <thread>

namespace virel::e2e {
namespace {

constexpr long kVersion = 5;

struct Atoms {
  Atom aware, enter, position, status, drop, finished, leave, selection, copy, uri_list;
  explicit Atoms(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)), enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)), status(XInternAtom(d, "XdndStatus", False)),
        drop(XInternAtom(d, "XdndDrop", False)), finished(XInternAtom(d, "XdndFinished", False)),
        leave(XInternAtom(d, "XdndLeave", False)), selection(XInternAtom(d, "XdndSelection", False)),
        copy(XInternAtom(d, "XdndActionCopy", False)), uri_list(XInternAtom(d, "text/uri-list", False)) {}
};

void send(Display* d, Window target, Atom type, const long (&data)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = d;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(d, target, False, NoEventMask, &event);
  XFlush(d);
}

// Answers requests for the dragged data until a client message of `type` arrives or time runs out.
bool wait_for(Display* d, Atom type, const Atoms& atoms, const std::string& uri_list,
              std::chrono::steady_clock::time_point deadline, XClientMessageEvent* received) {
  // Both kinds of event are handled in one loop: a target may need the data before it answers, and
  // would stall if requests were left unserved.
  while (std::chrono::steady_clock::now() < deadline) {
    while (XPending(d) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == SelectionRequest) {
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // A reply without a property is a refusal. It stays so unless the requested target is
        // text/uri-list.
        reply.xselection.property = None;
        if (request.target == atoms.uri_list) {
          // Older requestors may name no property; the convention is then to store the data under
          // the target's name.
          const Atom property = request.property != None ? request.property : request.target;
          XChangeProperty(d, request.requestor, property, atoms.uri_list, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uri_list.data()), static_cast<int>(uri_list.size()));
          reply.xselection.property = property;
        }
        XSendEvent(d, request.requestor, False, NoEventMask, &reply);
        XFlush(d);
      } else if (event.type == ClientMessage && event.xclient.message_type == type) {
        *received = event.xclient;
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

DropOutcome drop_files(const std::string& display, unsigned long window, int x, int y,
                       const std::vector<std::string>& uris, std::chrono::milliseconds timeout, DragEnd end) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) throw std::runtime_error("cannot open display " + display);
  const Atoms atoms(d);
  // One deadline covers the whole drag, so time spent on the positions is no longer there for the
  // drop.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string uri_list;
  // In text/uri-list a line ends with CR LF, the last one too.
  for (const std::string& uri : uris) uri_list += uri + "\r\n";

  DropOutcome outcome;
  // The window is never mapped. It serves as the selection's owner and as the address for the
  // target's replies.
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // Ownership comes before the first message, since the target may request the data as soon as it
  // knows of the drag.
  XSetSelectionOwner(d, atoms.selection, source, CurrentTime);
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);

  // XDND packs root coordinates into one value, x in the upper 16 bits and y in the lower: (300,
  // 200) becomes 300 * 65536 + 200 = 19661000.
  const long position = (static_cast<long>(root_x) << 16) | root_y;
  XClientMessageEvent reply{};
  // The version sits in the top byte. The lowest bit of that item is 0, which says that the
  // offered types all fit in this message.
  send(d, window, atoms.enter, {static_cast<long>(source), kVersion << 24, static_cast<long>(atoms.uri_list), 0, 0});
  // A drag moves: positions a little apart, then the drop point.
  for (int step = 2; step >= 0; --step) {
    // Subtracting from the packed value moves y alone: for a drop at y 200 the steps are 192, 196
    // and 200.
    const long moved = position - step * 4;
    send(d, window, atoms.position, {static_cast<long>(source), 0, moved, CurrentTime, static_cast<long>(atoms.copy)});
    if (!wait_for(d, atoms.status, atoms, uri_list, deadline, &reply)) break;
    outcome.entered = true;
    // Bit 0 of the status says whether the target would take the drop. Each answer replaces the
    // one before, so the last one received decides.
    outcome.accepted = (reply.data.l[1] & 1) != 0;
  }
  if (outcome.entered && outcome.accepted && end == DragEnd::drop) {
    send(d, window, atoms.drop, {static_cast<long>(source), 0, CurrentTime, 0, 0});
    // Success needs both the finished message and its bit 0, with which the target says it
    // accepted the drop.
    outcome.finished = wait_for(d, atoms.finished, atoms, uri_list, deadline, &reply) && (reply.data.l[1] & 1) != 0;
  } else {
    // A refused or unanswered drag ends here as well, so that the target can forget it.
    send(d, window, atoms.leave, {static_cast<long>(source), 0, 0, 0, 0});
  }
  // The source window goes only after the wait for the finished message, because the selection is
  // lost with its owner.
  XDestroyWindow(d, source);
  XCloseDisplay(d);
  return outcome;
}

}  // namespace virel::e2e
