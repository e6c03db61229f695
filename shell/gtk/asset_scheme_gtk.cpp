// The asset origin on WebKitGTK: the URI scheme "virel", answered from the asset provider.
#include "gtk/schemes_gtk.h"

#include "core/base/url.h"
#include "gtk/application_gtk.h"
#include "gtk/scheme_response_gtk.h"
#include "gtk/window_gtk.h"

namespace virel::gtk {

void handle_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<Application*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const Result<Url> url = Url::parse(uri != nullptr ? uri : "");
  // Only the asset origin itself is served; virel://anything-else is not ours to answer.
  if (!url || !app->asset_origin().owns(*url)) return finish_without_answer(request, "not an address of the asset origin");
  const ShellWindow* window = app->window_for(webkit_uri_scheme_request_get_web_view(request));
  if (window == nullptr) return finish_without_answer(request, "the request comes from no window of this application");
  finish_with(request, app->asset_protocol().respond(uri, window->origin()));
}

}  // namespace virel::gtk
