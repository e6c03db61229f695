// The client's command line. The client is started from a desktop entry and takes no arguments;
// the one switch forgets the remembered answers to permission requests before the window opens.
// Where the platform starts programs only with arguments a person typed (Linux), anything else is
// refused, so that a typo never starts the client as if nothing were wrong. Windows adds arguments
// of its own (a shortcut's, the system's "/prefetch:1"), so there the others are ignored.
//
//   parse_command_line({})                         -> LaunchOptions{}
//   parse_command_line({"--forget-permissions"})   -> LaunchOptions{.forget_permissions = true}
//   parse_command_line({"--help"})                 -> Error{"unknown argument \"--help\"; ..."}
//   parse_command_line({"/prefetch:1"}, UnknownArguments::ignored) -> LaunchOptions{}
#pragma once

#include <span>
#include <string_view>

#include "core/base/result.h"

namespace virel {

inline constexpr std::string_view kForgetPermissionsSwitch = "--forget-permissions";

struct LaunchOptions {
  bool forget_permissions = false;
};

enum class UnknownArguments { refused, ignored };

// `arguments` excludes the program name.
Result<LaunchOptions> parse_command_line(std::span<const std::string_view> arguments,
                                         UnknownArguments unknown = UnknownArguments::refused);

}  // namespace virel
