// The web engine's sandbox around every window's web content. WebKitGTK starts each web process
// under bubblewrap: in mount, PID, network and UTS namespaces of its own, on a root that holds the
// system's libraries, the fonts and the display's socket but not the person's files, behind a
// seccomp filter. A page that takes over its renderer reaches nothing the person can read.
//
// Where the system refuses those namespaces (user namespaces turned off, a container that forbids
// them), WebKitGTK 2.50 aborts the whole client as it starts the first web process. So the client
// first runs bubblewrap as the engine will, and when that fails it shows no page: it says why in a
// dialog and on standard error, with what can be done. Turning the sandbox off is the engine's own
// switch, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, a person's deliberate choice, which the client
// then names on standard error at every start.
//
//   start_sandbox_check();   // early in start-up: bubblewrap runs while the toolkit starts
//   if (auto confined = confine_web_content(context.get(), record.title); !confined) return confined.error();
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/base/result.h"

namespace virel::gtk {

// Starts trying the system with bubblewrap on a thread of its own, so that the answer (some
// milliseconds) is there when the first web context is made. Optional: the first
// confine_web_content() starts it otherwise.
void start_sandbox_check();

// Before any web process of `context` starts. `title` names the refusal's dialog (the window's
// title). The system is tried once per process; the refusal is shown once.
Result<void> confine_web_content(WebKitWebContext* context, const std::string& title);

}  // namespace virel::gtk
