// The whole shell for an application's entry: the backend the build links, the built-in plugins and
// the start-up sequence.
//
//   int main(int argc, char** argv) {
//     return virel::run_client(argc, argv, virel::Builder::with_defaults().setup(&setup),
//                              virel::generated::compiled_app());
//   }
#pragma once

#include "core/startup/app_context.h"
#include "core/startup/builder.h"
#include "core/startup/startup.h"

namespace virel {

// Builds the application context from the compiled-in data (with the platform's default window
// icon) on the context-builder thread, then runs the shell; returns the exit status.
int run_client(Builder builder, const CompiledApp& compiled);

// The same for an entry's command line (main's argc and argv): refuses arguments it does not know
// with a message on standard error and exit status 2.
int run_client(int argc, const char* const* argv, Builder builder, const CompiledApp& compiled);

// The same with a context builder of the caller's, for test clients.
int run_client(Builder builder, const ContextBuilder& build);

}  // namespace virel
