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

// Runs on the main loop, not in the signal handler, so it may call into the toolkit.
gboolean on_end_signal(gpointer number) {
  const int signal_number = GPOINTER_TO_INT(number);
  EndRequest& request = end_request();
  if (request.closing) {
    // Asked again while closing: whoever sent it does not want to wait.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    _exit(128 + signal_number);  // only if the signal could not end the process
  }
  request.closing = true;
  if (request.close_all_windows) request.close_all_windows();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void end_on_signals(std::function<void()> close_all_windows) {
  end_request().close_all_windows = std::move(close_all_windows);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(number, &on_end_signal, GINT_TO_POINTER(number));
}

}  // namespace virel::gtk
