// Which of the engine's context menu items a window keeps. A one-page client keeps what helps
// (cut, copy, paste, select all, reload, opening a link of its own site, saving an image or a link
// under the download policy, inspecting where developer tools are on) and drops what breaks it:
// stop, opening another site's link in place of the application, and every "in a new window",
// for which the client has no policy yet.
//
//   keep_menu_item(MenuItem::stop, {}) == false
//   keep_menu_item(MenuItem::open_link, {.link_of_other_site = true}) == false
#pragma once

#include <string_view>

namespace virel {

enum class MenuItem {
  cut,
  copy,           // the selection, a link's or an image's address, an image
  paste,
  select_all,
  reload,
  open_link,      // in this window
  open_in_new_window,  // a link, an image, a frame, a video or audio
  save,           // a link's target, an image, a video or audio: a download
  stop,
  inspect,
  other,          // history, spelling, input methods, media controls, an application's own item
};

struct MenuContext {
  bool link_of_other_site = false;  // the link under the pointer leaves the page's origin
  bool devtools = false;            // the window record turns developer tools on
};

bool keep_menu_item(MenuItem item, const MenuContext& context);

// Whether the link leads away from the page's origin (scheme, host and port); an address that
// does not parse leads away.
// The WHATWG HTML Standard, "same origin"
bool leaves_origin(std::string_view link, std::string_view page);

}  // namespace virel
