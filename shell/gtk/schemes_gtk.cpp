// The shell's two URI schemes on WebKitGTK: the asset origin (virel://localhost) and the command
// protocol (virel-ipc://localhost), to which the bridge script posts each command. The engine sets
// a command request's Origin header from the calling frame. Both only translate: the decisions are
// the calling window's (ShellWindow).
#include <string>

#include "core/base/url.h"
#include "core/bridge/bridge_script.h"
#include "gtk/gobject_ptr.h"
#include "gtk/platform_gtk.h"
#include "gtk/scheme_response_gtk.h"

namespace virel::gtk {
namespace {

std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

std::string_view text_or_empty(const char* text) { return text != nullptr ? std::string_view(text) : std::string_view(); }

// Reads at most one byte past the protocol's limit, which the protocol then refuses.
Result<std::vector<std::uint8_t>> read_body(WebKitURISchemeRequest* request) {
  GObjectPtr<GInputStream> stream{webkit_uri_scheme_request_get_http_body(request)};
  std::vector<std::uint8_t> body;
  if (!stream) return body;
  std::uint8_t buffer[16384];
  while (body.size() <= CommandProtocol::kMaxBodyBytes) {
    GErrorPtr error;
    const gssize got = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, error.out());
    if (got < 0) return Error{std::string("cannot read the command's arguments: ") + error.message()};
    if (got == 0) break;
    body.insert(body.end(), buffer, buffer + got);
  }
  return body;
}

}  // namespace

void handle_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* platform = static_cast<GtkPlatform*>(data);
  const std::string_view uri = text_or_empty(webkit_uri_scheme_request_get_uri(request));
  ShellWindow* window = platform->window_for(webkit_uri_scheme_request_get_web_view(request));
  if (window == nullptr) return finish_without_answer(request, "the request comes from no window of this application");
  const Result<Url> url = Url::parse(uri);
  // Only the asset origin itself is served; virel://anything-else is not ours to answer.
  if (!url || !window->shell().addresses().is_asset_address(*url)) {
    return finish_without_answer(request, "not an address of the asset origin");
  }
  finish_with(request, window->answer_asset(uri));
}

void handle_command_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* platform = static_cast<GtkPlatform*>(data);
  ShellWindow* window = platform->window_for(webkit_uri_scheme_request_get_web_view(request));
  if (window == nullptr) return finish_without_answer(request, "not a command");
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::string key_header(kInvokeKeyHeader);
  const CommandRequestHead head{text_or_empty(webkit_uri_scheme_request_get_uri(request)),
                                text_or_empty(webkit_uri_scheme_request_get_http_method(request)),
                                header(headers, "Origin"), header(headers, key_header.c_str())};

  CommandHeadOutcome outcome = window->admit_command(head);
  if (auto* refusal = std::get_if<HttpResponse>(&outcome)) return finish_with(request, *refusal);
  if (auto* drop = std::get_if<CommandDrop>(&outcome)) return finish_without_answer(request, drop->why);
  auto& admission = std::get<CommandAdmission>(outcome);

  Result<std::vector<std::uint8_t>> body = read_body(request);
  if (!body) return finish_with(request, CommandProtocol::response(body.error(), admission.allow_origin));
  // The request stays alive until the command answers, which may be after this handler returns.
  g_object_ref(request);
  window->run_command(std::move(admission), std::move(body).value(), [request](HttpResponse response) {
    finish_with(request, response);
    g_object_unref(request);
  });
}

}  // namespace virel::gtk
