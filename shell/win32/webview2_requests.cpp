#include "win32/webview2_requests.h"

#include <shlwapi.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base/url.h"
#include "core/bridge/bridge_script.h"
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

std::optional<std::string> header(ICoreWebView2HttpRequestHeaders* headers, const wchar_t* name) {
  BOOL present = FALSE;
  if (headers == nullptr || FAILED(headers->Contains(name, &present)) || !present) return std::nullopt;
  LPWSTR value = nullptr;
  if (FAILED(headers->GetHeader(name, &value))) return std::nullopt;
  return take_co_string(value);
}

std::string request_text(ICoreWebView2WebResourceRequest* request, HRESULT (STDMETHODCALLTYPE ICoreWebView2WebResourceRequest::*get)(LPWSTR*)) {
  LPWSTR value = nullptr;
  if (FAILED((request->*get)(&value))) return {};
  return take_co_string(value);
}

// The request's body, at most one byte over the command protocol's bound (which it then refuses).
Result<std::vector<std::uint8_t>> read_body(ICoreWebView2WebResourceRequest* request) {
  ComPtr<IStream> stream;
  std::vector<std::uint8_t> body;
  if (FAILED(request->get_Content(stream.put())) || !stream) return body;
  std::uint8_t buffer[16384];
  while (body.size() <= CommandProtocol::kMaxBodyBytes) {
    ULONG got = 0;
    const HRESULT read = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(read)) return Error{"cannot read the command's arguments: " + describe_hresult(read)};
    body.insert(body.end(), buffer, buffer + got);
    if (read == S_FALSE || got == 0) break;
  }
  return body;
}

void respond(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
             const HttpResponse& response) {
  auto made = make_response(environment, response);
  if (made) args->put_Response(made->get());
}

// A sender that is not one of this launch's pages gets an answer that no page can read: without
// access-control-allow-origin the engine fails the page's cross-origin request as a network error,
// and nothing goes out to the network for our host.
const HttpResponse kUnreadable{403, {}, {}};

void answer_command(ShellWindow& window, const ComPtr<ICoreWebView2Environment>& environment,
                    ICoreWebView2WebResourceRequestedEventArgs* args, ICoreWebView2WebResourceRequest* request,
                    const std::string& url) {
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  request->get_Headers(headers.put());
  const std::string method = request_text(request, &ICoreWebView2WebResourceRequest::get_Method);
  const std::wstring key_name = *to_utf16(kInvokeKeyHeader);
  const std::optional<std::string> origin = header(headers.get(), L"Origin");
  const std::optional<std::string> key = header(headers.get(), key_name.c_str());
  const CommandRequestHead head{url, method, origin ? std::optional<std::string_view>(*origin) : std::nullopt,
                                key ? std::optional<std::string_view>(*key) : std::nullopt};

  CommandHeadOutcome outcome = window.admit_command(head);
  if (auto* refusal = std::get_if<HttpResponse>(&outcome)) return respond(environment.get(), args, *refusal);
  if (std::holds_alternative<CommandDrop>(outcome)) return respond(environment.get(), args, kUnreadable);
  auto& admission = std::get<CommandAdmission>(outcome);

  Result<std::vector<std::uint8_t>> body = read_body(request);
  if (!body) return respond(environment.get(), args, CommandProtocol::response(body.error(), admission.allow_origin));
  // The engine waits for the deferral, which the command completes, perhaps after this returns.
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put()))) return respond(environment.get(), args, kUnreadable);
  auto held = ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::share(args);
  window.run_command(std::move(admission), std::move(body).value(), [environment, held, deferral](HttpResponse response) {
    respond(environment.get(), held.get(), response);
    deferral->Complete();
  });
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
  const std::string uri = request_text(request.get(), &ICoreWebView2WebResourceRequest::get_Uri);
  const Result<Url> url = Url::parse(uri);
  if (!url) return;
  const ShellAddresses& addresses = window.shell().addresses();
  if (addresses.is_asset_address(*url)) return respond(environment.get(), args, window.answer_asset(uri));
  if (addresses.is_command_address(*url)) return answer_command(window, environment, args, request.get(), uri);
}

}  // namespace virel::win32
