// The command protocol on WebKitGTK: the URI scheme "virel-ipc", to which the bridge script posts
// each command. The engine sets the request's Origin header from the calling frame.
#include <string>

#include "core/bridge/bridge_script.h"
#include "core/bridge/command_request.h"
#include "core/access/gate.h"
#include "core/access/page_origin.h"
#include "core/bridge/plugin.h"
#include "gtk/application_gtk.h"
#include "gtk/gobject_ptr.h"
#include "gtk/scheme_response_gtk.h"
#include "gtk/schemes_gtk.h"
#include "gtk/window_gtk.h"

namespace virel::gtk {
namespace {

// Arguments larger than this are refused rather than read.
constexpr gsize kMaxArgumentBytes = 64 * 1024 * 1024;

// Tells a missing header (nullopt) from an empty one. The view borrows the header's own storage,
// so it must not outlive `headers`.
std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// The answer a page's invoke() reads: the result as JSON, or the error text as a JSON string.
HttpResponse reply(std::uint16_t status, const Json& body, std::optional<std::string_view> origin) {
  HttpResponse response;
  response.status = status;
  // Pages of any origin may read the answer: refusals are meant to reach them.
  if (origin && g_utf8_validate(origin->data(), static_cast<gssize>(origin->size()), nullptr)) {
    // The origin is echoed back just as it was sent. Without a valid one the header is left out,
    // and the engine keeps the answer from pages of other origins.
    response.headers.emplace_back("access-control-allow-origin", std::string(*origin));
  }
  response.headers.emplace_back("content-type", "application/json");
  // An answer belongs to one call, so the engine must not reuse it for a later one.
  response.headers.emplace_back("cache-control", "no-store");
  const std::string text = body.serialize();
  response.body.assign(text.begin(), text.end());
  return response;
}

// For refusals and errors whose text the page may read; the handler uses finish_without_answer
// where the sender or the address is not accepted.
HttpResponse failure(std::string message, std::optional<std::string_view> origin) {
  return reply(400, Json(std::move(message)), origin);
}

Result<std::string> read_body(WebKitURISchemeRequest* request) {
  // The request hands over a reference to the stream, which the pointer releases on every return.
  // A request without a body gives an empty string, not an error.
  GObjectPtr<GInputStream> stream{webkit_uri_scheme_request_get_http_body(request)};
  std::string body;
  if (!stream) return body;
  char buffer[16384];
  while (true) {
    GErrorPtr error;
    const gssize got = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, error.out());
    if (got < 0) return Error{std::string("cannot read the command's arguments: ") + error.message()};
    if (got == 0) return body;
    // Checked before appending, so `body` never grows past the limit: 67108864 bytes are accepted,
    // one more is refused.
    if (body.size() + static_cast<gsize>(got) > kMaxArgumentBytes) return Error{"the command's arguments are too large"};
    body.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

// The checks run in a fixed order: origin, invoke key, window and address, method, then the access
// gate. The body is read only after the gate, so a refused command costs no reading or parsing.
void handle_command_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<Application*>(data);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::optional<std::string_view> origin_header = header(headers, "Origin");

  const Result<Url> page_address = read_origin_header(origin_header);
  if (!page_address) return finish_with(request, failure(page_address.error().message, origin_header));
  const PageOrigin page = classify_page_origin(*page_address, app->local_origins());

  const std::string key_header(kInvokeKeyHeader);
  // A missing key header is compared as empty text, so it takes the same path as a wrong key.
  if (!app->invoke_key().matches(header(headers, key_header.c_str()).value_or(""))) {
    return finish_without_answer(request, "unknown sender");
  }

  ShellWindow* window = app->window_for(webkit_uri_scheme_request_get_web_view(request));
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const Result<Url> url = Url::parse(uri != nullptr ? uri : "");
  if (window == nullptr || !url || url->host != "localhost") return finish_without_answer(request, "not a command");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") {
    return finish_with(request, failure("commands are sent with POST", origin_header));
  }

  const std::string command = command_name_from_path(url->path);
  // The label is passed twice because a window and its web view carry the same one.
  const GateDecision decision = decide(app->access(), command, window->label(), window->label(), page);
  if (const auto* refusal = std::get_if<Refusal>(&decision)) return finish_with(request, failure(refusal->message, origin_header));

  Result<std::string> body = read_body(request);
  if (!body) return finish_with(request, failure(body.error().message, origin_header));
  // A command without arguments may be posted with no body; it then runs with an empty JSON
  // object.
  Result<Json> args = body->empty() ? Result<Json>(Json(Json::Object{})) : Json::parse(*body);
  if (!args) return finish_with(request, failure("invalid arguments of " + command + ": " + args.error().message, origin_header));

  const CallSite site{*app, *window, window->label()};
  // The command runs to its result inside this handler, on the main thread, so a slow one holds up
  // the windows. Its error reaches the page as a 400, just as a refusal does.
  Result<Json> result = run_command(decision, *args, app->plugins(), site);
  if (!result) return finish_with(request, failure(result.error().message, origin_header));
  finish_with(request, reply(200, *result, origin_header));
}

}  // namespace virel::gtk
