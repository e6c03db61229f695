#include "first_paint_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <stdexcept>

namespace virel::bench {
namespace {

constexpr unsigned long kPageBackground = 0xF5F5F6;  // body { background: #f5f5f6 } on a 24-bit TrueColor screen

// Top-left of the viewport: page background in every window size measured.
constexpr std::array<std::pair<int, int>, 3> kSamplePoints{{{16, 16}, {120, 40}, {40, 160}}};

// A window that is unmapped or destroyed between two requests makes XGetImage fail with BadMatch or
// BadWindow; that is "not yet" or "no more", never a reason to end the harness, which Xlib's
// default handler would do.
int ignore_error(Display*, XErrorEvent*) { return 0; }

Display* as_display(void* raw) { return static_cast<Display*>(raw); }

}  // namespace

FirstPaintProbe::FirstPaintProbe(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
  XSetErrorHandler(&ignore_error);
}

FirstPaintProbe::~FirstPaintProbe() { XCloseDisplay(as_display(display_)); }

bool FirstPaintProbe::shows_page(unsigned long window) {
  Display* display = as_display(display_);
  for (const auto& [x, y] : kSamplePoints) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    if (pixel != kPageBackground) return false;
  }
  return true;
}

}  // namespace virel::bench
