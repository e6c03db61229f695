// Which loads may replace the page of the main window. A frame of another origin inside the
// classroom page must not take the window away from it unless the person acted in that frame; the
// classroom page itself may navigate as it likes.
//
// The engine names neither the frame that starts a navigation nor, when it asks about one, the frame
// it targets. It does say which request fetched the main frame's next document when the response
// arrives, and that request carries the engine's own Referer (the starting document's address or
// origin, or nothing when that document hides it; no page can make it name another origin) and
// Sec-Fetch-Site (how the starting document's origin relates to the target's; "none" when no
// document started the load: the shell's own loads, reloads and history steps of the window). A user
// gesture is seen only when the navigation is asked about, so those navigations are remembered by
// address until a response for that address comes.
//
//   MainFrameLoad load{.target = "https://virel.tarvelin.cn/lesson/2",
//                      .referrer = "https://virel.tarvelin.cn/", .fetch_site = "same-origin"};
//   may_replace_main_page(load, "https://virel.tarvelin.cn/lesson/1", assets) == true
//   load.referrer = "https://video.example/";  load.fetch_site = "cross-site";
//   may_replace_main_page(load, "https://virel.tarvelin.cn/lesson/1", assets) == false
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "core/assets/asset_origin.h"

namespace virel {

// Whether the window labelled `label` keeps its page from frames of other origins: the main window,
// which holds the classroom. Popups keep to their own origin by the new-window rules instead.
bool guards_its_page(std::string_view label);

// The kinds of navigation the engine asks about.
enum class NavigationKind { link, form, back_forward, reload, form_resubmitted, other };

// Whether a navigation stands for the load it starts whichever frame started it: the person acted
// (a click or a key in the frame that navigates), or it steps through the window's own history or
// reloads its page, which leaves the window on pages it has shown.
bool vouches_for_load(NavigationKind kind, bool user_gesture);

// The addresses of navigations that vouched for their load, until the response for each arrives.
// An address is taken at most as often as it was added; the oldest go beyond a few, and all go when
// the main frame shows a new document (its frames, and what they started, are gone).
class VouchedLoads {
 public:
  static constexpr std::size_t kLimit = 8;

  void add(std::string_view address);
  // Whether `address` was vouched for; uses up that one voucher.
  bool take(std::string_view address);
  void clear() { addresses_.clear(); }

 private:
  std::deque<std::string> addresses_;  // without fragments, which no request carries
};

// A load of the main frame's next document, as its response arrives.
struct MainFrameLoad {
  std::string target;                     // the request's address, after any redirects
  std::optional<std::string> referrer;    // its Referer header
  std::optional<std::string> fetch_site;  // its Sec-Fetch-Site header
  bool vouched = false;                   // a navigation of this address vouched for it
};

// Whether `load` may replace the main window's current document, of address `page` (empty before
// the window has shown any). Allowed: vouched loads, loads no document started, and loads started by
// a document of the page's own origin, named by the Referer or, when the page hides it, by
// Sec-Fetch-Site "same-origin" for a target of the page's origin. Opaque origins match nothing. The
// engine gives requests of the asset origin no headers at all: local pages are allowed whoever
// started them, as nothing can tell.
bool may_replace_main_page(const MainFrameLoad& load, std::string_view page, const AssetOrigin& assets);

}  // namespace virel
