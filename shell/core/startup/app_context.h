// The application context: everything the application decides, gathered once at start.
//
// Built on the context-builder thread from compiled-in data, moved to the main thread at the join and
// handed whole to the window shell, which owns it until the process ends. Nothing in it changes
// after it has been built.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/access/access_authority.h"
#include "core/assets/asset_provider.h"
#include "core/startup/config_record.h"
#include "core/icon/image.h"

namespace virel {

struct ApplicationContext {
  ConfigRecord config;
  PackageInfo package;
  AssetProvider assets{AssetTable{}, PolicyHashes{}};
  std::optional<Image> default_icon;  // absent when the icon could not be made
  AccessAuthority access{AccessRules{}};
};

// Package information as the configuration source writes it; the version is parsed at start.
struct PackageSource {
  std::string_view name;
  std::string_view version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// The compiled-in data of one application, as the build generates it (see tools/).
struct CompiledApp {
  ConfigRecord (*config_record)();  // throws when a value does not parse
  PackageSource package;
  AssetTable assets;
  PolicyHashes policy_hashes;
  std::span<const std::uint8_t> icon_group;  // the application icon file (.ico), as built in
  AccessRules access_rules;
};

// Gathers the compiled-in data into the application context, with the default window icon that
// `make_icon` makes from the icon group (the platform's way). Throws std::runtime_error when a
// value does not parse or a table's layout is damaged (check_layout), which ends start-up.
using IconMaker = std::function<std::optional<Image>(std::span<const std::uint8_t> icon_group)>;
ApplicationContext build_application_context(const CompiledApp& compiled, const IconMaker& make_icon);

namespace generated {
// The client's compiled-in data: defined by the source that the build generates for each client.
const CompiledApp& compiled_app();
}  // namespace generated

}  // namespace virel
