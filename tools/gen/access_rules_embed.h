// The access rules as compiled-in data: reads the plugins' permission manifests and the
// application's capabilities, resolves them with the core's builder and writes the stored tables as
// constant C++ arrays, so that nothing is resolved or allocated at start; each command table comes
// with its perfect-hash index (command_index.h), so that a page's command is found in one probe.
//
// shell/plugins/permissions.json lists each built-in plugin's commands; the manifests follow from
// them by the one rule that the plugins share (see plugin_manifest() in access_rules_builder.h):
//
//   {"core": {"default": ["core:path:default", ...]},            the members of core's default set
//    "plugins": {"window": {"default": ["title", ...],            commands of the default set, in order
//                           "other": ["set_title", ...]}, ...}}   the plugin's other commands
//
// A capability file (app/capabilities/*.json):
//
//   {"identifier": "default", "description": "...", "windows": ["main"], "webviews": [],
//    "permissions": ["core:default"], "local": true, "remote": ["https://*.example.com"]}
//
// "identifier" and "permissions" are required; "local" defaults to true, the lists to empty.
//
//   std::string source = emit_access_rules("shell/plugins/permissions.json", {"app/capabilities/default.json"});
//   // place kAccessRulesIncludes at the top of the file and `source` inside
//   // namespace virel::generated { namespace { ... } }; it defines kAccessRules.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/access/access_rules.h"

namespace virel::gen {

inline constexpr std::string_view kAccessRulesIncludes =
    "#include <cstdint>\n#include <optional>\n#include <span>\n#include <string_view>\n\n"
    "#include \"core/access/access_rules.h\"\n";

// Defines `constexpr virel::AccessRules kAccessRules` and the arrays it refers to. Throws
// std::runtime_error naming the file, the key or the rule when a source is wrong.
std::string emit_access_rules(const std::filesystem::path& permissions, const std::vector<std::filesystem::path>& capabilities);

// The same definitions for rules already built.
std::string access_rules_source(const virel::AccessRules& rules);

}  // namespace virel::gen
