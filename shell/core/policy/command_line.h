// The client's command line. The client is started from a desktop entry and takes no arguments;
// the one switch forgets the remembered answers to permission requests before the window opens.
// Anything else is refused, so that a typo never starts the client as if nothing were wrong.
//
//   parse_command_line({})                         -> LaunchOptions{}
//   parse_command_line({"--forget-permissions"})   -> LaunchOptions{.forget_permissions = true}
//   parse_command_line({"--help"})                 -> Error{"unknown argument \"--help\"; ..."}
#pragma once

#include <span>
#include <string_view>

#include "core/base/result.h"

namespace virel {

inline constexpr std::string_view kForgetPermissionsSwitch = "--forget-permissions";

struct LaunchOptions {
  bool forget_permissions = false;
};

// `arguments` excludes the program name.
Result<LaunchOptions> parse_command_line(std::span<const std::string_view> arguments);

}  // namespace virel
