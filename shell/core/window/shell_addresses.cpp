#include "core/window/shell_addresses.h"

#include "core/assets/window_origin.h"
#include "core/base/text.h"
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

// Read leniently, as the engine's filter patterns match text: the scheme before ':', the host
// between "//" (after any user information) and the port, path, query or fragment.
bool ShellAddresses::names_our_host(std::string_view url) const {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = url.substr(0, colon);
  const AssetOrigin& asset = local_.asset_origin;
  if (asset.form == AssetOriginForm::custom_scheme) {
    return equals_ascii_case_insensitive(scheme, asset.scheme()) ||
           equals_ascii_case_insensitive(scheme, command_origin_.scheme());
  }
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const std::string_view host = authority.substr(0, authority.find(':'));
  return equals_ascii_case_insensitive(host, asset.host()) || equals_ascii_case_insensitive(host, command_origin_.host());
}

PageOrigin ShellAddresses::classify(const Url& page_address) const { return classify_page_origin(page_address, local_); }

std::string ShellAddresses::start_address(const WindowRecord& record) const {
  if (record.url.kind != WindowUrl::Kind::app) return record.url.text;
  return asset_origin_for(record).serialize() + "/" + record.url.text;
}

std::string ShellAddresses::window_origin(const WindowRecord& record) const {
  return virel::window_origin(record.url, asset_origin_for(record));
}

}  // namespace virel
