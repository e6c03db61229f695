/*
 * Builds the context the shell runs on from the compiled-in application data, and throws when the
 * package version does not parse.
 */
#include "app_context.h"

#include <stdexcept>

#include "icon.h"
#include "platform.h"

namespace virel {

ApplicationContext build_application_context(const CompiledApp& compiled) {
  ApplicationContext context;
  context.config = compiled.config_record();
  auto version = SemVer::parse(compiled.package.version);
  // value() below is reached only with a parsed version, since the failure leaves here by
  // exception.
  if (!version) {
    throw std::runtime_error("invalid version \"" + std::string(compiled.package.version) + "\": " + version.error().message);
  }
  context.package = PackageInfo{std::string(compiled.package.name), std::move(version).value(),
                                std::string(compiled.package.authors), std::string(compiled.package.description),
                                std::string(compiled.package.package_name)};
  // The provider keeps views, so the arrays behind these tables must outlive the context.
  context.assets = AssetProvider(compiled.assets, compiled.policy_hashes);
  context.default_icon = load_default_window_icon(compiled.icon_group, platform::standard_icon_size(), &platform::decode_png);
  context.access = AccessAuthority(compiled.access_rules);
  return context;
}

}  // namespace virel
