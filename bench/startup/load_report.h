// The one line by which a benchmarked program tells the start-up harness that its page has loaded.
//
// The client's bench entry and the bare-engine baseline print it in the same way, when the engine
// signals the end of the first load, so that their load times are taken by the same clock:
//
//   load-finished-ns 123456789012
//
// The number is CLOCK_MONOTONIC in nanoseconds; the harness subtracts the moment it started the
// process, read from the same clock.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

namespace virel::bench {

inline void print_load_finished() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("load-finished-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
}

// Prints the line once, at the first WEBKIT_LOAD_FINISHED of `web_view`.
inline void report_first_load(WebKitWebView* web_view) {
  static bool reported = false;
  g_signal_connect(web_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED || reported) return;
                     reported = true;
                     print_load_finished();
                   }),
                   nullptr);
}

}  // namespace virel::bench
