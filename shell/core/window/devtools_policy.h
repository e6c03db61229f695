// Whether a window's page may open the engine's inspector: as its record says, and when the
// record leaves it unset, in debug builds only, so that a released client opens no inspector for
// whoever asks.
#pragma once

#include "core/startup/config_record.h"

namespace virel {

inline constexpr bool kDebugBuild =
#ifdef NDEBUG
    false;
#else
    true;
#endif

inline bool devtools_allowed(const WindowRecord& record) { return record.devtools.value_or(kDebugBuild); }

}  // namespace virel
