#include "core/window/shell_addresses.h"

#include "core/assets/window_origin.h"
#include "core/bridge/bridge_script.h"

namespace virel {
namespace {

// The application's base address: the asset setting when it is an address (a development server);
// none when it is a directory, which makes the asset origin the base address.
std::optional<Url> base_address(const BuildSettings& build) {
  if (!build.asset_directory) return std::nullopt;
  Result<Url> url = Url::parse(*build.asset_directory);
  if (!url || !url->is_special()) return std::nullopt;
  return std::move(url).value();
}

}  // namespace

ShellAddresses::ShellAddresses(const ConfigRecord& config, AssetOriginForm form)
    : local_{AssetOrigin{form, std::string(kAssetProtocol)}, base_address(config.build), {std::string(kAssetProtocol)}},
      command_origin_(local_.asset_origin.for_protocol(kCommandProtocol)),
      command_endpoint_(command_origin_.serialize() + "/") {}

AssetOrigin ShellAddresses::asset_origin_for(const WindowRecord& record) const {
  AssetOrigin origin = local_.asset_origin;
  origin.https = record.use_https_scheme;
  return origin;
}

bool ShellAddresses::is_asset_address(const Url& url) const {
  if (local_.asset_origin.owns(url)) return true;
  if (local_.asset_origin.form != AssetOriginForm::http_host) return false;
  AssetOrigin https = local_.asset_origin;
  https.https = true;
  return https.owns(url);
}

bool ShellAddresses::is_command_address(const Url& url) const { return command_origin_.owns(url); }

PageOrigin ShellAddresses::classify(const Url& page_address) const { return classify_page_origin(page_address, local_); }

std::string ShellAddresses::start_address(const WindowRecord& record) const {
  if (record.url.kind != WindowUrl::Kind::app) return record.url.text;
  return asset_origin_for(record).serialize() + "/" + record.url.text;
}

std::string ShellAddresses::window_origin(const WindowRecord& record) const {
  return virel::window_origin(record.url, asset_origin_for(record));
}

}  // namespace virel
