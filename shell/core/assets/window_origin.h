// The window origin: the origin of a window's start page, computed once when its web view is made.
//
// The asset protocol sends it as access-control-allow-origin, so that the page a window opened on
// may read the local assets with fetch(), whatever origin it has navigated to since.
//
//   window_origin(*WindowUrl::parse("https://virel.tarvelin.cn/index.html"), assets)
//       == "https://virel.tarvelin.cn"
//   window_origin(*WindowUrl::parse("index.html"), assets) == assets.serialize()
#pragma once

#include <string>

#include "core/assets/asset_origin.h"
#include "core/startup/config_record.h"

namespace virel {

// The WHATWG HTML Standard, "ASCII serialisation of an origin"
// "null" for a data URL; the ASCII origin for http and https (the port only when not the default);
// for any other scheme, the asset origin of that scheme's name; for a local path, the asset origin.
std::string window_origin(const WindowUrl& start, const AssetOrigin& assets);

}  // namespace virel
