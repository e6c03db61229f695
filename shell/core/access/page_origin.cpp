/*
 * Sorts page addresses into local and remote by trying the asset origin, the base address and the
 * served protocols in turn; the first match makes the page local.
 */
#include "core/access/page_origin.h"

namespace virel {
PageOrigin PageOrigin::remote(Url address) {
  PageOrigin page;
  // Built before the address is moved from; only a port present in it is added.
  std::string origin = address.scheme;
  origin.append("://").append(address.host);
  if (address.port) origin.append(":").append(std::to_string(*address.port));
  page.remote_ = Remote{std::move(address), std::move(origin)};
  return page;
}

PageOrigin classify_page_origin(const Url& address, const LocalOrigins& local) {
  AssetOrigin asset_origin = local.asset_origin;
  // for_protocol copies this flag, so served protocols are compared under https too.
  if (asset_origin.form == AssetOriginForm::http_host) asset_origin.https = address.scheme == "https";

  if (asset_origin.owns(address)) return PageOrigin::local();
  if (local.base_address && address.has_origin(local.base_address->scheme, local.base_address->host,
                                                local.base_address->port)) {
    return PageOrigin::local();
  }
  for (const std::string& protocol : local.served_protocols) {
    if (asset_origin.for_protocol(protocol).owns(address)) return PageOrigin::local();
  }
  return PageOrigin::remote(address);
}

}  // namespace virel
