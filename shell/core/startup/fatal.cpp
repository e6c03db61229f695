/*
 * Flattens a message and writes it to standard error.
 */
#include "core/startup/fatal.h"

#include <cstdio>

namespace virel {

void report_fatal(std::string message) {
  // A CR LF pair becomes two spaces.
  for (char& c : message) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  message += '\n';
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace virel
