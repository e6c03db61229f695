#include "core/startup/app_context.h"

#include <stdexcept>


namespace virel {

ApplicationContext build_application_context(const CompiledApp& compiled, const IconMaker& make_icon) {
  ApplicationContext context;
  context.config = compiled.config_record();
  auto version = SemVer::parse(compiled.package.version);
  if (!version) {
    throw std::runtime_error("invalid version \"" + std::string(compiled.package.version) + "\": " + version.error().message);
  }
  context.package = PackageInfo{std::string(compiled.package.name), std::move(version).value(),
                                std::string(compiled.package.authors), std::string(compiled.package.description),
                                std::string(compiled.package.package_name)};
  // A table whose entries are not where the lookup finds them is damaged data: it ends start-up
  // here rather than answer requests with the wrong asset or none.
  if (Result<void> layout = check_layout(compiled.assets); !layout) {
    throw std::runtime_error("the asset table is damaged: " + layout.error().message);
  }
  if (Result<void> layout = check_layout(compiled.policy_hashes.pages); !layout) {
    throw std::runtime_error("the policy hash table is damaged: " + layout.error().message);
  }
  context.assets = AssetProvider(compiled.assets, compiled.policy_hashes);
  if (make_icon) context.default_icon = make_icon(compiled.icon_group);
  context.access = AccessAuthority(compiled.access_rules);
  return context;
}

}  // namespace virel
