// The language of the client's own texts on Windows: the person's preferred display languages, as
// the core reads them.
#pragma once

#include "core/policy/load_failure.h"

namespace virel::win32 {

Language desktop_language();

}  // namespace virel::win32
