/*
 * Turns a ready HttpResponse, or the reason there is none, into the one completion that WebKitGTK
 * expects of a custom scheme request. finish_with() wraps the body in a memory stream and hands
 * status and headers over with it, while finish_without_answer() completes the request with a
 * GError.
 */
#include "gtk/scheme_response_gtk.h"

#include <string>

#include "gtk/gobject_ptr.h"

namespace virel::gtk {

void finish_with(WebKitURISchemeRequest* request, const HttpResponse& response) {
  // g_bytes_new() copies the body and the stream holds its own reference, so the caller's response
  // need not outlive this call.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GObjectPtr<GInputStream> stream{g_memory_input_stream_new_from_bytes(bytes)};
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> reply{
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size()))};
  webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "content-type") == 0) {
      webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void finish_without_answer(WebKitURISchemeRequest* request, std::string_view why) {
  // A string_view need not end in a null byte, hence the explicit length.
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%.*s", static_cast<int>(why.size()), why.data());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace virel::gtk
