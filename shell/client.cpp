/*
 * Three overloads funnel into one start call: the command-line form parses arguments into launch
 * options, the compiled-data form wraps the context build in a callback, and the last adds the
 * platform and the built-in plugins.
 */
#include "client.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "core/policy/command_line.h"
#include "core/window/shell_platform.h"
#include "plugins/builtin_plugins.h"

namespace virel {

int run_client(Builder builder, const CompiledApp& compiled) {
  ShellPlatform& platform = native_platform();
  return run_client(std::move(builder), [&] {
    return build_application_context(compiled, [&](std::span<const std::uint8_t> group) {
      return platform.default_window_icon(group);
    });
  });
}

int run_client(int argc, const char* const* argv, Builder builder, const CompiledApp& compiled) {
  // Skips the program name; with argc 0 both iterators equal argv, so the list is empty and
  // argv[0] is not read.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  auto options = parse_command_line(arguments, native_platform().unknown_arguments());
  if (!options) {
    std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "virel", options.error().message.c_str());
    return 2;
  }
  return run_client(std::move(builder).launch(*options), compiled);
}

int run_client(Builder builder, const ContextBuilder& build) {
  return start(std::move(builder), native_platform(), &builtin_plugins, build);
}

}  // namespace virel
