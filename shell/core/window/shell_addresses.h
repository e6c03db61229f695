// The shell's own addresses, decided once from the configuration record and the backend's form of
// the asset origin: the asset origin, the command endpoint, the local origins of the access rules,
// and the address a window's start setting opens.
//
// Every "is this address ours?" question is answered here, by one rule (Url::has_origin): the same
// scheme, host and port byte for byte, no user information. A look-alike such as
// virel://localhost.evil.test, virel://user@localhost or virel://localhost:8080 is never ours.
//
//   ShellAddresses addresses(config, AssetOriginForm::custom_scheme);
//   addresses.command_endpoint() == "virel-ipc://localhost/"
//   addresses.is_asset_address(*Url::parse("virel://localhost/index.html")) == true
//   addresses.classify(*Url::parse("https://virel.tarvelin.cn")).is_local() == false
//   addresses.start_address(record_with_url("index.html")) == "virel://localhost/index.html"
#pragma once

#include <string>

#include "core/access/page_origin.h"
#include "core/assets/asset_origin.h"
#include "core/base/url.h"
#include "core/startup/config_record.h"

namespace virel {

class ShellAddresses {
 public:
  ShellAddresses(const ConfigRecord& config, AssetOriginForm form);

  // The asset origin in its plain (http) form; a window with the https option uses asset_origin_for().
  const AssetOrigin& asset_origin() const { return local_.asset_origin; }
  AssetOrigin asset_origin_for(const WindowRecord& record) const;
  // The command protocol's origin, in the same form as the asset origin.
  const AssetOrigin& command_origin() const { return command_origin_; }
  const std::string& command_endpoint() const { return command_endpoint_; }  // origin + "/"

  // Whether an engine request for `url` is the asset protocol's (either scheme of the http form)
  // or the command protocol's to answer.
  bool is_asset_address(const Url& url) const;
  bool is_command_address(const Url& url) const;
  // Whether `url` (parsed or not) names one of our hosts at all: the scheme of the custom-scheme
  // form, the host of the http form, compared without regard to case and whatever the port or
  // user information. Such a request is ours to answer even where we serve nothing under it: the
  // engine would send it out otherwise.
  bool names_our_host(std::string_view url) const;

  // A calling page's origin, local or remote, for the access rules.
  PageOrigin classify(const Url& page_address) const;

  // What a window opens: an absolute address as written; a local path under the asset origin.
  std::string start_address(const WindowRecord& record) const;
  // The origin of the window's start page, which local assets answer (window_origin.h).
  std::string window_origin(const WindowRecord& record) const;

 private:
  LocalOrigins local_;
  AssetOrigin command_origin_;
  std::string command_endpoint_;
};

}  // namespace virel
