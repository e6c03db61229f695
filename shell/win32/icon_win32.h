// The default window icon on Windows: the executable's own application icon group, loaded by the
// system at the standard icon size and read back as RGBA pixels.
//
//   std::optional<Image> icon = default_window_icon(GetModuleHandleW(nullptr), system_icon_size());
//   // 32 x 32 at 100 % scaling: the group's 32 px image
#pragma once

#include <windows.h>

#include <optional>

#include "core/base/result.h"
#include "core/icon/icon.h"
#include "core/icon/image.h"

namespace virel::win32 {

// The application icon group's resource identifier (IDI_APPLICATION's number).
inline constexpr WORD kApplicationIconResource = 32512;

// SM_CXICON x SM_CYICON as the system reports them to the process now.
IconSize system_icon_size();

// Icon group `resource` of `module` at width x height, read back as rows from top to bottom. Errors:
// invalid size (E_INVALIDARG), the resource failing to load, a monochrome icon (not supported), a
// size too large to address (overflow), fewer rows read than the height (E_FAIL).
Result<Image> load_icon_resource(HMODULE module, WORD resource, int width, int height);

// The default window icon at the core's window_icon_size(metrics). Any failure gives none, and
// nothing is reported.
std::optional<Image> default_window_icon(HMODULE module, IconSize metrics, WORD resource = kApplicationIconResource);

}  // namespace virel::win32
