// The language of the client's own questions (permission dialogs, the download bar): the
// desktop's, as GLib reads it from the locale settings.
#pragma once

#include "core/policy/permission_policy.h"

namespace virel::gtk {

PromptLanguage desktop_language();

}  // namespace virel::gtk
