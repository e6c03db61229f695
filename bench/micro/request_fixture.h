// The shipped client's request entry (core/bridge/request_entry.h) on its compiled-in data, as the
// backend reaches it for every engine request: the benchmarks of an asset's answer and of one
// command go through it, so that they measure what a request costs, parsing of the address included.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/access/access_authority.h"
#include "core/assets/asset_protocol.h"
#include "core/bridge/request_entry.h"
#include "core/startup/app_context.h"
#include "core/window/shell_addresses.h"
#include "core/window/shell_platform.h"

namespace virel::bench {

struct ShippedRequestEntry {
  static constexpr std::array<std::uint8_t, 16> kKey = {0x3c, 0x1f, 0x8e, 0x02, 0x77, 0xa4, 0x5b, 0xd9,
                                                        0x10, 0xee, 0x46, 0x2b, 0x93, 0x68, 0xc5, 0x0a};
  const CompiledApp& app = generated::compiled_app();
  ConfigRecord config = app.config_record();
  AssetProvider assets{app.assets, app.policy_hashes};
  ShellAddresses addresses{config, native_platform().asset_origin_form()};
  AssetProtocol asset_protocol{assets, config.app.security};
  AccessAuthority authority{app.access_rules};
  InvokeKey key{kKey};
  CommandProtocol commands{addresses, authority, key};
  RequestEntry entry{addresses, asset_protocol, commands};
};

}  // namespace virel::bench
