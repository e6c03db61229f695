// The application's real access sources (shell/plugins/permissions.json and the capability in
// app/capabilities/), read with the core's JSON and resolved by the same builder that the build tool
// uses, so that tests check the rules that the client ships.
#pragma once

#include "gen/access_rules_builder.h"
#include "core/base/result.h"

namespace virel::testing {

Result<OwnedAccessRules> load_shipped_access_rules();

}  // namespace virel::testing
