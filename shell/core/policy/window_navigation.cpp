#include "core/policy/window_navigation.h"

#include "core/base/url.h"

namespace virel {
namespace {

std::string_view without_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

// The WHATWG HTML Standard, "same origin", for two addresses; the asset
// origin, whose scheme the URL standard gives an opaque origin, is one origin for the shell.
bool same_origin(std::string_view a, std::string_view b, const AssetOrigin& assets) {
  const Result<Url> first = Url::parse(a);
  const Result<Url> second = Url::parse(b);
  if (!first || !second) return false;
  if (assets.owns(*first) || assets.owns(*second)) return assets.owns(*first) && assets.owns(*second);
  const std::string origin = first->ascii_origin();
  return origin != "null" && origin == second->ascii_origin();
}

}  // namespace

bool guards_its_page(std::string_view label) { return label == "main"; }

bool vouches_for_load(NavigationKind kind, bool user_gesture) {
  return user_gesture || kind == NavigationKind::back_forward || kind == NavigationKind::reload ||
         kind == NavigationKind::form_resubmitted;
}

void VouchedLoads::add(std::string_view address) {
  if (addresses_.size() == kLimit) addresses_.pop_front();
  addresses_.emplace_back(without_fragment(address));
}

bool VouchedLoads::take(std::string_view address) {
  const std::string_view key = without_fragment(address);
  for (auto it = addresses_.begin(); it != addresses_.end(); ++it) {
    if (*it == key) {
      addresses_.erase(it);
      return true;
    }
  }
  return false;
}

// https://w3c.github.io/webappsec-fetch-metadata/#sec-fetch-site-header
bool may_replace_main_page(const MainFrameLoad& load, std::string_view page, const AssetOrigin& assets) {
  if (load.vouched || page.empty()) return true;
  const std::string site = ascii_lower(load.fetch_site.value_or(""));
  if (site == "none") return true;
  if (load.referrer) return same_origin(*load.referrer, page, assets);
  // Requests of the shell's own scheme carry no headers at all, so nothing names who started them;
  // its pages are the shell's own.
  if (!load.fetch_site) {
    const Result<Url> target = Url::parse(load.target);
    return target && assets.owns(*target);
  }
  return site == "same-origin" && same_origin(load.target, page, assets);
}

}  // namespace virel
