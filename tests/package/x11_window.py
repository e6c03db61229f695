#!/usr/bin/env python3
"""Looks at a client's window from outside, as a window manager would: through the X server.

  x11_window.py wait PID SECONDS         prints the id of the first mapped top-level window whose
                                         _NET_WM_PID is PID (exit 1 when none appears in time)
  x11_window.py describe WINDOW          prints WM_CLASS, _NET_WM_NAME and the sizes _NET_WM_ICON
                                         carries, one per line: "class INSTANCE CLASS", "title TEXT",
                                         "icon WxH"
  x11_window.py icon WINDOW SIZE OUT     writes the SIZE x SIZE image of _NET_WM_ICON to OUT as
                                         RGBA bytes, rows top to bottom
  x11_window.py close WINDOW             sends WM_DELETE_WINDOW, as a window's close button does

It talks to libX11 through ctypes, so that it needs nothing beyond Python and the X library that
the toolkit already brings. The display is $DISPLAY.
"""

import ctypes
import ctypes.util
import struct
import sys
import time

X = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
Window = Atom = ctypes.c_ulong
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = Atom
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XGetWindowProperty.argtypes = [
    ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
X.XQueryTree.argtypes = [
    ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
    ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]

ANY_PROPERTY_TYPE = 0
IS_VIEWABLE = 2
CLIENT_MESSAGE = 33


class XWindowAttributes(ctypes.Structure):
    # Xlib.h: only the fields up to map_state are read; the rest is room for the whole struct.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("rest", ctypes.c_char * 64)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]

# A window may be destroyed between listing it and reading it; Xlib's default handler would end the
# process on the BadWindow error that follows, so errors make the call fail instead.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ERROR_HANDLER(lambda display, error: 0)
X.XSetErrorHandler.argtypes = [ERROR_HANDLER]
X.XSetErrorHandler.restype = ctypes.c_void_p


def atom(display, name):
    return X.XInternAtom(display, name.encode(), 0)


def window_property(display, window, name):
    """The property's bytes (32-bit items as C longs, as Xlib delivers them) and its format."""
    actual_type, actual_format = Atom(), ctypes.c_int()
    items, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    status = X.XGetWindowProperty(display, window, atom(display, name), 0, 1 << 24, 0, ANY_PROPERTY_TYPE,
                                  ctypes.byref(actual_type), ctypes.byref(actual_format), ctypes.byref(items),
                                  ctypes.byref(remaining), ctypes.byref(data))
    if status != 0 or not data.value:
        return b"", 0
    item_size = ctypes.sizeof(ctypes.c_long) if actual_format.value == 32 else actual_format.value // 8
    raw = ctypes.string_at(data.value, items.value * item_size)
    X.XFree(data)
    return raw, actual_format.value


def cardinals(raw):
    """32-bit property items, which Xlib hands over as C longs."""
    count = len(raw) // ctypes.sizeof(ctypes.c_long)
    return [value & 0xFFFFFFFF for value in struct.unpack(f"@{count}l", raw)]


def windows_of(display, pid):
    root, parent = Window(), Window()
    children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
    if not X.XQueryTree(display, X.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                        ctypes.byref(children), ctypes.byref(count)):
        return []
    found = []
    for i in range(count.value):
        window = children[i]
        attributes = XWindowAttributes()
        if not X.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
            continue
        if attributes.map_state != IS_VIEWABLE:
            continue
        owner = cardinals(window_property(display, window, "_NET_WM_PID")[0])
        if owner and owner[0] == pid:
            found.append(window)
    if count.value:
        X.XFree(children)
    return found


def icons(display, window):
    """(width, height, ARGB cardinals) of every image of _NET_WM_ICON."""
    values = cardinals(window_property(display, window, "_NET_WM_ICON")[0])
    images, at = [], 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        images.append((width, height, values[at + 2:at + 2 + width * height]))
        at += 2 + width * height
    return images


def main(argv):
    display = X.XOpenDisplay(None)
    if not display:
        sys.exit("x11_window: cannot open the display")
    X.XSetErrorHandler(ignore_errors)
    command, args = argv[1], argv[2:]
    if command == "wait":
        pid, deadline = int(args[0]), time.monotonic() + float(args[1])
        while time.monotonic() < deadline:
            found = windows_of(display, pid)
            if found:
                print(found[0])
                return 0
            time.sleep(0.1)
        return 1
    window = int(args[0])
    if command == "describe":
        wm_class = window_property(display, window, "WM_CLASS")[0].split(b"\0")
        print("class", *(part.decode() for part in wm_class[:2]))
        print("title", window_property(display, window, "_NET_WM_NAME")[0].decode())
        for width, height, _ in icons(display, window):
            print(f"icon {width}x{height}")
    elif command == "icon":
        size = int(args[1])
        for width, height, pixels in icons(display, window):
            if width == height == size:
                rgba = b"".join(struct.pack("BBBB", p >> 16 & 255, p >> 8 & 255, p & 255, p >> 24) for p in pixels)
                with open(args[2], "wb") as out:
                    out.write(rgba)
                return 0
        return 1
    elif command == "close":
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = atom(display, "WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = atom(display, "WM_DELETE_WINDOW")
        X.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        X.XSync(display, 0)
    else:
        sys.exit(f"x11_window: unknown command {command}")
    X.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
