#include "core/access/access_authority.h"

#include <algorithm>

namespace virel {
namespace {

bool any_matches(std::span<const LabelPattern> patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const LabelPattern& pattern) { return pattern.matches(label); });
}

// Through the build's index when the table has one, else by binary search.
const CommandGrantEntry* find_entry(std::span<const CommandGrantEntry> table, const CommandIndex& index,
                                    std::string_view command) {
  return index.slots.empty() ? find_command_entry(table, command) : find_indexed(table, index, command);
}

// A deny entry refuses every page that its origin contexts admit, whatever the labels.
bool is_denied(const AccessRules& rules, std::string_view command, const PageOrigin& origin) {
  if (rules.denies.empty()) return false;
  const CommandGrantEntry* entry = find_entry(rules.denies, rules.deny_index, command);
  return entry && std::any_of(entry->grants.begin(), entry->grants.end(),
                              [&](const CommandGrant& grant) { return origin_context_matches(grant.origin, origin); });
}

}  // namespace

void AdmittingGrants::spill(const CommandGrant& grant) {
  if (spilled_.empty()) spilled_.assign(inline_.items, inline_.items + size_);
  spilled_.push_back(grant);
}

bool origin_context_matches(const OriginContext& context, const PageOrigin& origin) {
  if (origin.is_local()) return context.kind == OriginContext::Kind::local;
  return context.kind == OriginContext::Kind::remote && context.remote_address.matches(origin.origin());
}

AdmittingGrants AccessAuthority::resolve(std::string_view command, std::string_view window_label,
                                         std::string_view webview_label, const PageOrigin& origin) const {
  // Every path returns `admitted`, so that it is built in place of the result, never copied.
  AdmittingGrants admitted;
  if (is_denied(rules_, command, origin)) return admitted;
  const CommandGrantEntry* entry = find_entry(rules_.grants, rules_.grant_index, command);
  if (!entry) return admitted;
  for (const CommandGrant& grant : entry->grants) {
    if (origin_context_matches(grant.origin, origin) &&
        (any_matches(grant.webview_labels, webview_label) || any_matches(grant.window_labels, window_label))) {
      admitted.push_back(grant);
    }
  }
  return admitted;
}

}  // namespace virel
