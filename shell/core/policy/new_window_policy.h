// Where an address that a page opens goes: a secondary window of the client, the person's default
// browser, the system's handler of its scheme, or nowhere; and how a popup of the client looks: its
// title and where it shows. Pure functions, the helpers of the window's navigation machine
// (window_navigation.h).
//
//   new_window_target(*Url::parse("https://virel.tarvelin.cn/help"), "https://virel.tarvelin.cn", assets)
//       == LinkTarget::client
//   new_window_target(*Url::parse("https://example.com/"), "https://virel.tarvelin.cn", assets)
//       == LinkTarget::browser
//   new_window_target(*Url::parse("mailto:ada@example.com"), ...) == LinkTarget::system_handler
//   new_window_target(*Url::parse("file:///etc/passwd"), ...) == LinkTarget::refused
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/assets/asset_origin.h"
#include "core/base/url.h"
#include "core/startup/config_record.h"
#include "core/window/geometry.h"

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
// page settings (a popup of a private window is private), a size of its own, centred, labelled by
// `label`, hidden until its page asks to be shown (popup_placement).
WindowRecord popup_record(const WindowRecord& opener, std::string label, const std::string& address);

// What a page's window.open asked of the window's position and size, in CSS pixels; each absent
// when not asked.
struct PopupFeatures {
  std::optional<double> left;
  std::optional<double> top;
  std::optional<double> width;
  std::optional<double> height;
};

// The smallest content area a page may ask for, in CSS pixels (as browsers bound window.open), and
// the size of a popup that asks none.
inline constexpr double kPopupMinimumSide = 100;
inline constexpr double kPopupDefaultWidth = 800;
inline constexpr double kPopupDefaultHeight = 600;

// Where a popup's content area shows, in physical pixels: the size its page asked for (at least
// kPopupMinimumSide a side), on the monitor of its opener at the position it asked for, relative to
// that monitor, or else centred on the opener (`opener`, its outer rectangle, when known) or on the
// monitor; always wholly inside the monitor's work area, so that no page puts a window off the
// screen or over the whole desktop.
Rect popup_placement(const PopupFeatures& features, const Monitor& monitor, const std::optional<Rect>& opener);

// At most this many characters of a page's title show in a popup's title bar.
inline constexpr std::size_t kPopupTitleCharacters = 80;

// The title of a popup: its page's title and the origin of the document it shows, as
// "<title> — <origin>", so that no page passes its window off as the client's main window or as a
// page of another site. Control and text-direction characters of the page's title become spaces,
// runs of white space one space, and a long title is cut (…) so that the origin always shows; a
// page without a title shows the origin alone.
std::string popup_title(std::string_view page_title, std::string_view origin);

// The first free label "popup-1", "popup-2", ... for which `taken` is false.
std::string next_popup_label(const std::function<bool(std::string_view)>& taken);

}  // namespace virel
