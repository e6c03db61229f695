// The URI schemes that the shell registers with the engine: the asset origin and the command
// protocol. Both run on the main thread; `data` is the Application.
#pragma once

#include <webkit2/webkit2.h>

namespace virel::gtk {

void handle_asset_request(WebKitURISchemeRequest* request, gpointer data);
void handle_command_request(WebKitURISchemeRequest* request, gpointer data);

}  // namespace virel::gtk
