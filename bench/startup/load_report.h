// The lines by which a benchmarked program tells the start-up harness how far it has come.
//
// The client's bench entry and the bare-engine baseline print them in the same way, so that their
// moments are taken by the same clock: once the window is shown with its page requested (what the
// program did before the engine's own work), and when the engine signals the end of the first load:
//
//   load-started-ns 123456000000
//   load-finished-ns 123456789012
//
// The number is CLOCK_MONOTONIC in nanoseconds; the harness subtracts the moment it started the
// process, read from the same clock.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

namespace virel::bench {

inline void print_moment(const char* name) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("%s %lld\n", name, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
}

// Call once the window is shown and its web view has been asked to load the page.
inline void report_load_started() { print_moment("load-started-ns"); }

// Prints the line once, at the first WEBKIT_LOAD_FINISHED of `web_view`.
inline void report_first_load(WebKitWebView* web_view) {
  static bool reported = false;
  g_signal_connect(web_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED || reported) return;
                     reported = true;
                     print_moment("load-finished-ns");
                   }),
                   nullptr);
}

}  // namespace virel::bench
