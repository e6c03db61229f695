// Keeps the main window's page from being replaced by a frame of another origin that the person did
// not act in. The engine's navigation questions give the user gesture, its main-frame responses the
// request that fetched the document; the core's top-navigation rule decides from both, and a refused
// document is turned away before it replaces the page, which stays as it was.
#pragma once

#include <webkit2/webkit2.h>

#include "core/assets/asset_origin.h"
#include "core/startup/config_record.h"

namespace virel::gtk {

// Guards the page of the web view of window `record`, if it is a window that guards its page.
void guard_top_navigation(WebKitWebView* web_view, const WindowRecord& record, const AssetOrigin& assets);

}  // namespace virel::gtk
