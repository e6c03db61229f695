// Sees, through the X server, the moment a window first shows the splash page.
//
// The page paints its whole viewport in its background colour (#f5f5f6, ui/index.html); neither
// GTK's window background nor the engine's blank view has that colour. A window shows the page once
// sample points near its top-left corner, clear of the centred text, read back in that colour. The
// same test serves every program measured, whatever its process reports of itself.
//
//   FirstPaintProbe paint(display_name);
//   while (!paint.shows_page(window)) wait();
#pragma once

#include <string>

namespace virel::bench {

class FirstPaintProbe {
 public:
  explicit FirstPaintProbe(const std::string& display);  // throws if the display cannot be opened
  ~FirstPaintProbe();
  FirstPaintProbe(const FirstPaintProbe&) = delete;
  FirstPaintProbe& operator=(const FirstPaintProbe&) = delete;

  // False too while the window cannot be read (not yet viewable, or gone).
  bool shows_page(unsigned long window);

 private:
  void* display_;  // Display*, kept out of this header
};

}  // namespace virel::bench
