// Work for the event loop of the calling thread, run once the current callback has returned: how
// the adapter leaves a callback of the web engine before it shows a modal dialog or starts another
// program, which the engine does not allow inside its callbacks.
//
//   run_later([weak] { if (auto self = weak.lock()) self->ask_next(); });
#pragma once

#include <functional>

namespace virel::win32 {

// Runs `work` from the thread's message loop (a zero-delay thread timer), in the order asked.
void run_later(std::function<void()> work);

}  // namespace virel::win32
