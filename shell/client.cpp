#include "client.h"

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

int run_client(Builder builder, const ContextBuilder& build) {
  return start(std::move(builder), native_platform(), &builtin_plugins, build);
}

}  // namespace virel
