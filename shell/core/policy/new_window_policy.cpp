#include "core/policy/new_window_policy.h"

#include <array>

namespace virel {
namespace {

// Schemes that run script in, or hand local or in-memory content to, whatever opens them.
constexpr std::array<std::string_view, 7> kRefusedSchemes{"javascript", "file",        "data", "blob",
                                                          "filesystem", "view-source", "about"};

bool is_same_origin_page(const Url& target, std::string_view start_origin) {
  const std::string scheme = ascii_lower(target.scheme);
  if (scheme != "http" && scheme != "https") return false;
  return target.userinfo.empty() && target.ascii_origin() == ascii_lower(start_origin);
}

bool is_about_blank(const Url& target) {
  return ascii_lower(target.scheme) == "about" && target.path == "blank" && !target.has_authority;
}

}  // namespace

LinkTarget new_window_target(const Url& target, std::string_view start_origin, const AssetOrigin& assets,
                             const AssetOrigin& commands) {
  // The endpoint answers commands, not pages; in its http form it would otherwise go to the browser.
  // Compared as origins, case-insensitively: no spelling of it is a page. (Its custom-scheme form is
  // refused by scheme below.)
  if (target.ascii_origin() == commands.serialize()) return LinkTarget::refused;
  if (assets.owns(target) || is_same_origin_page(target, start_origin) || is_about_blank(target)) {
    return LinkTarget::client;
  }
  const std::string scheme = ascii_lower(target.scheme);
  if (scheme == "http" || scheme == "https") return target.host.empty() ? LinkTarget::refused : LinkTarget::browser;
  for (std::string_view refused : kRefusedSchemes) {
    if (scheme == refused) return LinkTarget::refused;
  }
  // Look-alikes of the shell's own origins (virel://localhost.evil.test) are no one else's to open.
  if (scheme == ascii_lower(assets.scheme()) || scheme == ascii_lower(commands.scheme())) return LinkTarget::refused;
  return LinkTarget::system_handler;
}

bool may_navigate_to(const Url& target) { return ascii_lower(target.scheme) != "file"; }

WindowRecord popup_record(const WindowRecord& opener, std::string label, const std::string& address) {
  WindowRecord record;
  record.label = std::move(label);
  if (auto url = WindowUrl::parse(address)) record.url = std::move(url).value();
  record.title = opener.title;
  record.center = true;
  // One profile: the engine shares it between a page and the windows it opens.
  record.data_directory = opener.data_directory;
  record.data_store_identifier = opener.data_store_identifier;
  record.incognito = opener.incognito;
  record.proxy_url = opener.proxy_url;
  record.use_https_scheme = opener.use_https_scheme;
  record.user_agent = opener.user_agent;
  record.javascript_disabled = opener.javascript_disabled;
  record.devtools = opener.devtools;
  record.drag_drop_enabled = opener.drag_drop_enabled;
  return record;
}

std::string next_popup_label(const std::function<bool(std::string_view)>& taken) {
  for (unsigned n = 1;; ++n) {
    std::string label = "popup-" + std::to_string(n);
    if (!taken(label)) return label;
  }
}

}  // namespace virel
