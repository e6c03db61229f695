#include "win32/webview2_requests.h"

#include <shlwapi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32/text_win32.h"

namespace virel::win32 {
namespace {

// https://www.rfc-editor.org/rfc/rfc9110#section-15 (the reason phrase is informative only)
const wchar_t* reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200: return L"OK";
    case 204: return L"No Content";
    case 400: return L"Bad Request";
    case 403: return L"Forbidden";
    case 404: return L"Not Found";
    case 405: return L"Method Not Allowed";
    case 413: return L"Content Too Large";
    case 500: return L"Internal Server Error";
    default: return L"";
  }
}

std::optional<std::string> header(ICoreWebView2HttpRequestHeaders* headers, std::string_view name) {
  BOOL present = FALSE;
  auto wide = to_utf16(name);
  if (headers == nullptr || !wide || FAILED(headers->Contains(wide->c_str(), &present)) || !present) return std::nullopt;
  LPWSTR value = nullptr;
  if (FAILED(headers->GetHeader(wide->c_str(), &value))) return std::nullopt;
  return take_co_string(value);
}

std::string request_text(ICoreWebView2WebResourceRequest* request, HRESULT (STDMETHODCALLTYPE ICoreWebView2WebResourceRequest::*get)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (FAILED((request->*get)(&value))) return {};
  return take_co_string(value);
}

// The request's body, at most one byte over `limit`. The engine may hand over a request without
// its Content (none), which is not an empty body.
Result<std::optional<std::vector<std::uint8_t>>> read_body(ICoreWebView2WebResourceRequest* request, std::size_t limit) {
  ComPtr<IStream> stream;
  if (FAILED(request->get_Content(stream.put())) || !stream) return std::optional<std::vector<std::uint8_t>>();
  std::vector<std::uint8_t> body;
  std::uint8_t buffer[16384];
  while (body.size() <= limit) {
    ULONG got = 0;
    const HRESULT read = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(read)) return Error{"cannot read the command's arguments: " + describe_hresult(read)};
    body.insert(body.end(), buffer, buffer + got);
    if (read == S_FALSE || got == 0) break;
  }
  return std::optional(std::move(body));
}

// A sender that is not one of this launch's pages gets an answer that no page can read: without
// access-control-allow-origin the engine fails the page's cross-origin request as a network error,
// and nothing goes out to the network for our host.
const HttpResponse kUnreadable{403, {}, {}};

// Every request for our hosts gets a response: one the engine cannot make (a header it refuses)
// becomes a bare 500, so that the request never goes on to the network.
void respond(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
             const HttpResponse& response) {
  auto made = make_response(environment, response);
  if (!made) made = make_response(environment, HttpResponse{500, {}, {}});
  if (made) args->put_Response(made->get());
}

}  // namespace

Result<ComPtr<ICoreWebView2WebResourceResponse>> make_response(ICoreWebView2Environment* environment,
                                                               const HttpResponse& response) {
  auto stream = ComPtr<IStream>::adopt(SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size())));
  if (!stream) return Error{"cannot make a memory stream for the response"};
  std::string headers;
  for (const auto& [name, value] : response.headers) {
    if (!headers.empty()) headers += "\r\n";
    headers += name + ": " + value;
  }
  auto wide_headers = to_utf16(headers);
  if (!wide_headers) return wide_headers.error();
  ComPtr<ICoreWebView2WebResourceResponse> made;
  const HRESULT created = environment->CreateWebResourceResponse(stream.get(), response.status,
                                                                 reason_phrase(response.status),
                                                                 wide_headers->c_str(), made.put());
  if (FAILED(created)) return Error{"cannot make the engine's response: " + describe_hresult(created)};
  return made;
}

void answer_web_resource_request(ShellWindow& window, const ComPtr<ICoreWebView2Environment>& environment,
                                 ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (args == nullptr || FAILED(args->get_Request(request.put())) || !request) return;
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  request->get_Headers(headers.put());
  const std::string uri = request_text(request.get(), &ICoreWebView2WebResourceRequest::get_Uri);
  const std::string method = request_text(request.get(), &ICoreWebView2WebResourceRequest::get_Method);
  ICoreWebView2WebResourceRequest* raw_request = request.get();
  const EngineRequest engine_request{
      uri, method, [&headers](std::string_view name) { return header(headers.get(), name); },
      [raw_request](std::size_t limit) { return read_body(raw_request, limit); }};

  // The engine waits for the deferral, which the command completes after this returns.
  auto deferral = std::make_shared<ComPtr<ICoreWebView2Deferral>>();
  auto held = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args);
  RequestOutcome outcome = window.serve_request(engine_request, [environment, held, deferral](HttpResponse response) {
    if (!*deferral) return;
    respond(environment.get(), held.get(), response);
    (*deferral)->Complete();
  });
  if (auto* response = std::get_if<HttpResponse>(&outcome)) return respond(environment.get(), args, *response);
  if (std::holds_alternative<Dropped>(outcome)) return respond(environment.get(), args, kUnreadable);
  if (std::holds_alternative<Later>(outcome) && FAILED(args->GetDeferral(deferral->put()))) {
    return respond(environment.get(), args, HttpResponse{500, {}, {}});
  }
}

void answer_web_message(ShellWindow& window, ICoreWebView2WebMessageReceivedEventArgs* args,
                        std::function<void(const std::wstring& json)> post) {
  LPWSTR source = nullptr;
  if (args == nullptr || FAILED(args->get_Source(&source))) return;
  const std::string document = take_co_string(source);
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text))) return;  // not a string: not the bridge's
  window.serve_message(document, take_co_string(text), [post = std::move(post)](std::string answer) {
    if (auto wide = to_utf16(answer)) post(*wide);
  });
}

}  // namespace virel::win32
