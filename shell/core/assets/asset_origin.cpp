/*
 * Derives an origin's scheme and host from its form and protocol name, and compares addresses
 * against those two parts.
 */
#include "core/assets/asset_origin.h"

namespace virel {

std::string AssetOrigin::scheme() const {
  if (form == AssetOriginForm::custom_scheme) return protocol;
  return https ? "https" : "http";
}

std::string AssetOrigin::host() const {
  if (form == AssetOriginForm::custom_scheme) return "localhost";
  return protocol + ".localhost";
}

std::string AssetOrigin::serialize() const { return scheme() + "://" + host(); }

bool AssetOrigin::owns(const Url& url) const {
  return url.has_origin(scheme(), host());
}

AssetOrigin AssetOrigin::for_protocol(std::string_view name) const {
  // The copy keeps form and https: http_host with "media" gives host "media.localhost" under the
  // same scheme.
  AssetOrigin other = *this;
  other.protocol = std::string(name);
  return other;
}

}  // namespace virel
