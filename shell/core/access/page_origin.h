// The origin of a page that calls a command: local (one of the application's own origins) or remote.
//
// The access rules grant commands by this distinction, so the classification compares addresses
// byte for byte: `virel://LOCALHOST`, `virel://localhost.` and `virel://localhost:8080` only look
// like the asset origin and are remote.
//
//   LocalOrigins local{.asset_origin = {AssetOriginForm::custom_scheme, "virel"}, .served_protocols = {"virel"}};
//   classify_page_origin(*Url::parse("virel://localhost"), local).is_local() == true
//   PageOrigin remote = classify_page_origin(*Url::parse("https://virel.tarvelin.cn"), local);
//   remote.origin() == "https://virel.tarvelin.cn"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assets/asset_origin.h"
#include "core/base/url.h"

namespace virel {

class PageOrigin {
 public:
  static PageOrigin local() { return PageOrigin(); }
  static PageOrigin remote(Url address);

  bool is_local() const { return !remote_; }
  // The page address; null for a local page.
  const Url* address() const { return remote_ ? &remote_->address : nullptr; }
  // The address's origin as written, scheme://host[:port], which remote grant patterns match;
  // empty for a local page.
  std::string_view origin() const { return remote_ ? std::string_view(remote_->origin) : std::string_view(); }

 private:
  struct Remote {
    Url address;
    std::string origin;
  };
  std::optional<Remote> remote_;
};

// What makes an address local.
struct LocalOrigins {
  AssetOrigin asset_origin = {};
  // The application's base address when the asset setting is an address (a development server);
  // absent when it is a directory, and then the base address is the asset origin.
  std::optional<Url> base_address = std::nullopt;
  // The names of the protocols that the shell serves, each under its own origin.
  std::vector<std::string> served_protocols = {};
};

// The asset origin R is taken with scheme https for https pages in the http_host form. A page is
// local if its address is of R; else if it has the base address's scheme, host and port; else if it
// is of a served protocol's origin in R's form. Otherwise it is remote.
PageOrigin classify_page_origin(const Url& address, const LocalOrigins& local);

}  // namespace virel
