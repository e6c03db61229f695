// Where an address that a page opens goes: a secondary window of the client, the person's default
// browser, the system's handler of its scheme, or nowhere. Pure functions; the backend reads the
// engine's new-window and navigation requests, asks these, and acts.
//
//   new_window_target(*Url::parse("https://virel.tarvelin.cn/help"), "https://virel.tarvelin.cn", assets)
//       == LinkTarget::client
//   new_window_target(*Url::parse("https://example.com/"), "https://virel.tarvelin.cn", assets)
//       == LinkTarget::browser
//   new_window_target(*Url::parse("mailto:ada@example.com"), ...) == LinkTarget::system_handler
//   new_window_target(*Url::parse("file:///etc/passwd"), ...) == LinkTarget::refused
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/assets/asset_origin.h"
#include "core/base/url.h"
#include "core/startup/config_record.h"

namespace virel {

enum class LinkTarget {
  client,          // in the client: a secondary window, or the same window for a navigation
  browser,         // the default browser
  system_handler,  // the application the desktop associates with the scheme
  refused,
};

// A new-window request (window.open, target=_blank, "open in new window") for `target` from a window
// whose start page has `start_origin`. Pages of that origin, the asset origin and about:blank (which
// takes its opener's origin) open in the client; other http and https pages in the browser; schemes
// that would run script or read local files (javascript:, file:, data:, blob: ...), the command
// endpoint (`commands`, in either form) and look-alikes of the shell's own schemes are refused; every
// other scheme (mailto:, tel: ...) goes to its handler.
LinkTarget new_window_target(const Url& target, std::string_view start_origin, const AssetOrigin& assets,
                             const AssetOrigin& commands);

// Whether any frame of a window may navigate to `target`. Not to local files: no page of the client
// is one, and a file dropped on a page that does not take it would otherwise replace the page.
bool may_navigate_to(const Url& target);

// The record of a secondary window opened from `opener` on `address`: the opener's profile and
// page settings, a size of its own, centred, labelled by `label`.
WindowRecord popup_record(const WindowRecord& opener, std::string label, const std::string& address);

// The first free label "popup-1", "popup-2", ... for which `taken` is false.
std::string next_popup_label(const std::function<bool(std::string_view)>& taken);

}  // namespace virel
