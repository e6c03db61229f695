/*
 * Filters menu items by fixed answers and two context flags, and compares a link's origin with its
 * page's.
 */
#include "core/policy/context_menu.h"

#include "core/base/url.h"

namespace virel {

bool keep_menu_item(MenuItem item, const MenuContext& context) {
  switch (item) {
    case MenuItem::open_link: return !context.link_of_other_site;
    case MenuItem::open_in_new_window:
    case MenuItem::stop: return false;
    case MenuItem::inspect: return context.devtools;
    case MenuItem::cut:
    case MenuItem::copy:
    case MenuItem::paste:
    case MenuItem::select_all:
    case MenuItem::reload:
    case MenuItem::save:
    case MenuItem::other: return true;
  }
  // Reached only by a value outside the enumerators, which is dropped.
  return false;
}

bool leaves_origin(std::string_view link, std::string_view page) {
  const Result<Url> to = Url::parse(link);
  const Result<Url> from = Url::parse(page);
  // A page address without an authority has no host to compare, so each link counts as leaving it.
  if (!to || !from || !from->has_authority) return true;
  return !to->has_origin(from->scheme, from->host, from->port);
}

}  // namespace virel
