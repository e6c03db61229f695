// The shell's two URI schemes on WebKitGTK: the asset origin (virel://localhost) and the command
// protocol (virel-ipc://localhost), to which the bridge script posts each command. The engine sets
// a command request's Origin header from the calling frame. Every request of either scheme goes to
// the calling window's one request entry (request_entry.h); this file only reads and writes.
#include <memory>
#include <string>

#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"
#include "gtk/scheme_response_gtk.h"

namespace virel::gtk {
namespace {

std::string_view text_or_empty(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

// At most `limit` bytes and one more, which the protocol then refuses. The engine gives no stream
// for a request without a body.
Result<std::optional<std::vector<std::uint8_t>>> read_body(WebKitURISchemeRequest* request, std::size_t limit) {
  GObjectPtr<GInputStream> stream{webkit_uri_scheme_request_get_http_body(request)};
  if (!stream) return std::optional<std::vector<std::uint8_t>>();
  std::vector<std::uint8_t> body;
  std::uint8_t buffer[16384];
  while (body.size() <= limit) {
    GErrorPtr error;
    const gssize got = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, error.out());
    if (got < 0) return Error{std::string("cannot read the command's arguments: ") + error.message()};
    if (got == 0) break;
    body.insert(body.end(), buffer, buffer + got);
  }
  return std::optional(std::move(body));
}

}  // namespace

void handle_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* platform = static_cast<GtkPlatform*>(data);
  ShellWindow* window = platform->window_for(webkit_uri_scheme_request_get_web_view(request));
  if (window == nullptr) return finish_without_answer(request, "the request comes from no window of this application");
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const EngineRequest engine_request{
      text_or_empty(webkit_uri_scheme_request_get_uri(request)),
      text_or_empty(webkit_uri_scheme_request_get_http_method(request)),
      [headers](std::string_view name) -> std::optional<std::string> {
        const char* value = headers != nullptr ? soup_message_headers_get_one(headers, std::string(name).c_str()) : nullptr;
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      [request](std::size_t limit) { return read_body(request, limit); }};

  // The request stays alive until the command answers, which may be after this handler returns.
  g_object_ref(request);
  auto held = std::shared_ptr<WebKitURISchemeRequest>(request, [](WebKitURISchemeRequest* r) { g_object_unref(r); });
  RequestOutcome outcome =
      window->serve_request(engine_request, [held](HttpResponse response) { finish_with(held.get(), response); });
  if (auto* response = std::get_if<HttpResponse>(&outcome)) return finish_with(request, *response);
  if (auto* dropped = std::get_if<Dropped>(&outcome)) return finish_without_answer(request, dropped->why);
  // Every address of our schemes is ours: nothing is left for the engine to answer.
  if (std::holds_alternative<NotOurs>(outcome)) return finish_without_answer(request, "not an address of ours");
}

}  // namespace virel::gtk
