// The access authority: the one place that answers "may this page call this command?".
//
// It is a view over the stored access rules (access_rules.h), built once in the application context.
// It never changes, so any thread may consult it at once without a lock. resolve() hands out copies
// of the admitting grants, so a command runs after the decision without holding the rules.
//
//   AccessAuthority authority(rules);
//   AdmittingGrants grants = authority.resolve("plugin:window|title", "main", "main", PageOrigin::local());
//   if (grants.empty()) refuse();   // else grants[0] is the first admitting grant
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/access/access_rules.h"
#include "core/access/page_origin.h"

namespace virel {

// The grants that admitted a request, by value; empty when nothing admitted it. A command has a few
// grants at most, so they are kept inline and more spill to the heap. (Not a std::optional: GCC
// zero-fills an optional's whole payload on construction, which costs more than the lookup.)
class AdmittingGrants {
 public:
  static constexpr std::size_t kInline = 4;

  AdmittingGrants() {}

  void push_back(const CommandGrant& grant) {
    if (spilled_.empty() && size_ < kInline) {
      std::construct_at(&inline_.items[size_++], grant);
    } else {
      spill(grant);
    }
  }

  std::span<const CommandGrant> items() const {
    return spilled_.empty() ? std::span<const CommandGrant>(inline_.items, size_) : std::span<const CommandGrant>(spilled_);
  }
  std::size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  const CommandGrant& operator[](std::size_t i) const { return items()[i]; }
  auto begin() const { return items().begin(); }
  auto end() const { return items().end(); }

 private:
  // Left uninitialised until used, which needs nothing of a CommandGrant but its bytes.
  static_assert(std::is_trivially_copyable_v<CommandGrant> && std::is_trivially_destructible_v<CommandGrant>);
  union Slots {
    Slots() {}
    CommandGrant items[kInline];
  };
  void spill(const CommandGrant& grant);

  Slots inline_;
  std::size_t size_ = 0;  // used inline slots
  std::vector<CommandGrant> spilled_;  // all grants, once there are more than kInline
};

class AccessAuthority {
 public:
  // `rules` refers to tables that outlive the authority (constant data, or OwnedAccessRules).
  explicit AccessAuthority(const AccessRules& rules) : rules_(rules) {}

  // A deny entry whose origin context matches the page refuses first. Otherwise the grants of the
  // command, found by its whole name byte for byte, admit the request in stored order when their
  // origin context matches the page and a webview pattern matches the webview label or a window
  // pattern the window label. Empty when no grant admits it.
  AdmittingGrants resolve(std::string_view command, std::string_view window_label,
                          std::string_view webview_label, const PageOrigin& origin) const;

  bool app_manifest() const { return rules_.app_manifest; }
  const AccessRules& rules() const { return rules_; }

 private:
  AccessRules rules_;
};

// Whether a grant's origin context admits a page: local only a local context, remote only a remote
// context whose pattern matches the page's origin.
bool origin_context_matches(const OriginContext& context, const PageOrigin& origin);

}  // namespace virel
