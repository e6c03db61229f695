#include "gtk/signals_linux.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>

namespace virel::gtk {
namespace {

struct EndRequest {
  std::function<void()> close_all_windows;
  bool closing = false;
};

// One per process, as the signal dispositions it stands for.
EndRequest& end_request() {
  static EndRequest request;
  return request;
}

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Runs on the main loop, not in the signal handler, so it may call into the toolkit.
gboolean on_end_signal(gpointer number) {
  const int signal_number = GPOINTER_TO_INT(number);
  EndRequest& request = end_request();
  if (request.closing) {
    // A second signal that came in before the first was handled: end by it.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    _exit(128 + signal_number);  // only if the signal could not end the process
  }
  request.closing = true;
  // From now on the system's default ends the process at once, wherever it is, the loop's end
  // and the engine's shutdown included.
  for (const int other : kEndSignals) std::signal(other, SIG_DFL);
  if (request.close_all_windows) request.close_all_windows();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void end_on_signals(std::function<void()> close_all_windows) {
  end_request().close_all_windows = std::move(close_all_windows);
  for (const int number : kEndSignals) g_unix_signal_add(number, &on_end_signal, GINT_TO_POINTER(number));
}

}  // namespace virel::gtk
