#include "core/assets/window_origin.h"

namespace virel {

std::string window_origin(const WindowUrl& start, const AssetOrigin& assets) {
  if (start.kind == WindowUrl::Kind::app) return assets.serialize();
  // Schemes are case-insensitive (RFC 3986, section 3.1); the engine serves them lower case.
  const std::string scheme = ascii_lower(start.url.scheme);
  if (scheme == "data") return "null";
  if (scheme == "http" || scheme == "https") return start.url.ascii_origin();
  return assets.for_protocol(scheme).serialize();
}

}  // namespace virel
