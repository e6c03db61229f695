// Looks at the client's windows from outside, as a window manager would: through the X server.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace virel::e2e {

struct WindowBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class X11Probe {
 public:
  explicit X11Probe(const std::string& display);
  ~X11Probe();
  X11Probe(const X11Probe&) = delete;
  X11Probe& operator=(const X11Probe&) = delete;

  // Mapped top-level windows whose _NET_WM_PID is `pid`; under a window manager, its managed
  // windows (inside their frames).
  std::vector<unsigned long> windows_of(pid_t pid);
  // Waits until `count` such windows are mapped; returns them (fewer at the deadline).
  std::vector<unsigned long> wait_for_windows(pid_t pid, std::size_t count, std::chrono::milliseconds timeout);

  std::string title_bytes(unsigned long window);  // _NET_WM_NAME, as UTF-8 bytes
  WindowBox box(unsigned long window);            // position on the root window and size
  std::optional<std::pair<int, int>> min_size(unsigned long window);  // WM_NORMAL_HINTS
  std::vector<std::uint32_t> icon_sizes(unsigned long window);         // _NET_WM_ICON: width, height pairs
  void resize(unsigned long window, int width, int height);
  void request_close(unsigned long window);  // WM_DELETE_WINDOW, as the close button sends it
  // What a window manager reports: the frame it put around `window` (_NET_FRAME_EXTENTS), and
  // closing the window through it (_NET_CLOSE_WINDOW, as a pager or task bar asks it).
  struct Frame {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
  };
  std::optional<Frame> frame_extents(unsigned long window);
  void close_through_window_manager(unsigned long window);
  // Minimises the window as its manager's button would (WM_CHANGE_STATE), and what the manager says
  // of it: minimised (WM_STATE iconic), and which window it made active (_NET_ACTIVE_WINDOW).
  void minimize(unsigned long window);
  bool minimized(unsigned long window);
  std::optional<unsigned long> active_window();

  // Counts top-level windows created, and mapped (shown), since the probe was made. A toolkit that
  // starts creates a hidden leader window; only a mapped window is one that appears.
  int windows_created();
  int windows_mapped();

  // The addresses of buses published on the display, one description each: the accessibility bus
  // (the root window's AT_SPI_BUS), and a session bus that libdbus autolaunched (the owner of its
  // selection). Clients on the display look for both when they have no bus of their own.
  std::vector<std::string> published_buses();
  void forget_published_buses();  // removes the accessibility bus's address

 private:
  void drain_events();
  void* display_;  // Display*, kept out of this header
  int created_ = 0;
  int mapped_ = 0;
};

}  // namespace virel::e2e
