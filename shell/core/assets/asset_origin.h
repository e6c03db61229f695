// The asset origin: the application's own origin, under which the shell serves the embedded assets.
//
// Engines differ in what an application may answer. Where the engine lets the shell answer http
// requests for a reserved loopback host (RFC 6761 ".localhost"), a protocol `name` is served at
// `http://name.localhost`. Where it does not (WebKitGTK), the shell registers `name` as a URI scheme
// of its own and serves `name://localhost`. The backend says which form it uses
// (platform::asset_origin_form()); everything else asks this header.
//
//   AssetOrigin origin{AssetOriginForm::custom_scheme, "virel"};
//   origin.serialize() == "virel://localhost"
//   origin.owns(*Url::parse("virel://localhost/index.html")) == true
//   origin.owns(*Url::parse("virel://localhost.evil.test/")) == false
#pragma once

#include <string>
#include <string_view>

#include "core/base/url.h"

namespace virel {

// The asset protocol's name.
inline constexpr std::string_view kAssetProtocol = "virel";

enum class AssetOriginForm {
  http_host,      // http://<name>.localhost, or https:// with a window's https option
  custom_scheme,  // <name>://localhost
};

struct AssetOrigin {
  AssetOriginForm form = AssetOriginForm::custom_scheme;
  std::string protocol = std::string(kAssetProtocol);
  bool https = false;  // http_host form only: the window's useHttpsScheme option

  std::string scheme() const;
  std::string host() const;
  std::string serialize() const;  // scheme "://" host, no port, no trailing "/"

  // Whether `url` belongs to this origin: its scheme, host and port equal the origin's exactly, byte
  // for byte, with no user information. A prefix test would also capture real hosts such as
  // virel.example.com and serve local content under their origin.
  bool owns(const Url& url) const;

  // The same form for another protocol name (the window origin of a custom-scheme start page).
  AssetOrigin for_protocol(std::string_view name) const;
};

}  // namespace virel
