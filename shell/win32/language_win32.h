// The language the client speaks to the person on Windows: the core's choice among the user's
// preferred user-interface languages, which Windows names as "zh-CN", "en-US" ...
#pragma once

#include "core/policy/load_failure.h"

namespace virel::win32 {

Language desktop_language();

}  // namespace virel::win32
