// The asset protocol: answers the engine's requests for the asset origin from the asset provider.
//
// Every request gets a response: a path that names no asset falls back to the splash page
// (index.html), and only a table whose page cannot be read answers 500. The response is a plain
// value; the backend turns it into the engine's response object. Which URLs reach respond is the
// request entry's decision (request_entry.h), which has parsed the address once already.
//
//   AssetProtocol protocol(assets, context.config.app.security);
//   HttpResponse r = protocol.respond(*Url::parse("virel://localhost/index.html"), "https://virel.tarvelin.cn");
//   r.status == 200; r.headers: access-control-allow-origin, content-type (text/html)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/assets/asset_provider.h"
#include "core/base/url.h"
#include "core/startup/config_record.h"

namespace virel {

struct HttpResponse {
  std::uint16_t status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in order; our names are lower case
  std::vector<std::uint8_t> body;
};

class AssetProtocol {
 public:
  // Both must outlive the protocol; the application context owns them for the life of the process.
  AssetProtocol(const AssetProvider& assets, const SecuritySettings& security) : assets_(assets), security_(security) {}

  // `window_origin` is the origin of the requesting window's start page (window_origin.h); it is
  // sent as access-control-allow-origin whatever origin the request itself came from.
  HttpResponse respond(const Url& request_url, std::string_view window_origin) const;

 private:
  const AssetProvider& assets_;
  const SecuritySettings& security_;
};

}  // namespace virel
