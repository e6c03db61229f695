// Answers a request of one of the shell's URI schemes.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "core/assets/asset_protocol.h"

namespace virel::gtk {

// Status, headers (as real HTTP headers a page's fetch() can read) and body. The content-type
// header also becomes the engine's MIME type of the response.
void finish_with(WebKitURISchemeRequest* request, const HttpResponse& response);

// The request fails without any response, as a network error would.
void finish_without_answer(WebKitURISchemeRequest* request, std::string_view why);

}  // namespace virel::gtk
