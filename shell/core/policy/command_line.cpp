#include "core/policy/command_line.h"

#include <string>

#include "core/base/text.h"

namespace virel {

Result<LaunchOptions> parse_command_line(std::span<const std::string_view> arguments, UnknownArguments unknown) {
  LaunchOptions options;
  for (std::string_view argument : arguments) {
    if (argument == kForgetPermissionsSwitch) {
      options.forget_permissions = true;
      continue;
    }
    if (unknown == UnknownArguments::ignored) continue;
    // The argument is shown as text only when it is printable UTF-8, so that it cannot write
    // control sequences to the terminal.
    bool printable = is_utf8(argument);
    for (unsigned char c : argument) printable = printable && c >= 0x20 && c != 0x7f;
    const std::string shown = printable ? "\"" + std::string(argument) + "\"" : std::string("(not printable)");
    return Error{"unknown argument " + shown + "; the client takes no arguments except " +
                 std::string(kForgetPermissionsSwitch) + ", which forgets the answers to permission requests"};
  }
  return options;
}

}  // namespace virel
