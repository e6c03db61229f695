/*
 * Turns a page's command request into a decision and an HTTP answer. A preflight is settled from
 * its headers alone. For the command itself, admit() checks origin, key, address and method in
 * that order, then asks the gate, and yields a response, a drop or an admission. The body is
 * parsed in a separate step after admission, so a refused head costs no parsing. Refusals and
 * results both take their final form in response(), and nothing is stored between calls.
 */
#include "core/bridge/command_protocol.h"

#include <algorithm>

#include "core/base/text.h"
#include "core/bridge/bridge_script.h"

namespace virel {
namespace {

HttpResponse refusal(std::string message, std::optional<std::string_view> origin_header) {
  std::optional<std::string> allow_origin;
  // An origin that is not UTF-8 is not echoed, so the page cannot read the refusal. One that is
  // text but no URL, such as "null", is echoed, which lets a sandboxed frame learn why it was
  // refused.
  if (origin_header && is_utf8(*origin_header)) allow_origin.emplace(*origin_header);
  return CommandProtocol::response(Error{std::move(message)}, allow_origin);
}

// The Fetch Standard, "CORS-preflight fetch": the engine lists the request's unsafe header names,
// lower-cased and separated by commas.
bool asks_only_for_the_key(std::optional<std::string_view> request_headers) {
  // An absent header counts as an empty list and passes.
  std::string_view rest = request_headers.value_or("");
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would take the same
    // last name again without end.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    // Empty elements, as after a trailing comma, name no header and are skipped.
    if (!name.empty() && !equals_ascii_case_insensitive(name, kInvokeKeyHeader)) return false;
  }
  return true;
}

}  // namespace

HttpResponse CommandProtocol::preflight(std::optional<std::string_view> origin,
                                        std::optional<std::string_view> request_method,
                                        std::optional<std::string_view> request_headers) {
  HttpResponse response;
  response.headers.emplace_back("cache-control", "no-store");
  // The method is compared as an optional, so an absent one differs from "POST" and is refused
  // too.
  if (!origin || !is_utf8(*origin) || request_method != "POST" || !asks_only_for_the_key(request_headers)) {
    response.status = 403;
    return response;
  }
  response.status = 204;
  // Assigning the list replaces the cache-control entry added above, so it is repeated here.
  response.headers = {{"access-control-allow-origin", std::string(*origin)},
                      {"access-control-allow-methods", "POST"},
                      {"access-control-allow-headers", std::string(kInvokeKeyHeader)},
                      {"cache-control", "no-store"}};
  return response;
}

CommandHeadOutcome CommandProtocol::admit(const CommandRequestHead& head, std::string_view window_label,
                                          std::string_view webview_label) const {
  const Result<Url> page_address = read_origin_header(head.origin);
  if (!page_address) return refusal(page_address.error().message, head.origin);
  const PageOrigin page = addresses_.classify(*page_address);

  // An absent key is compared as empty text, which fails on its length.
  if (!key_.matches(head.invoke_key.value_or(""))) return CommandDrop{"unknown sender"};
  if (!addresses_.is_command_address(head.url)) return CommandDrop{"not a command"};
  if (head.method != "POST") return refusal("commands are sent with POST", head.origin);

  std::string command = command_name_from_path(head.url.path);
  GateDecision decision = decide(access_, command, window_label, webview_label, page);
  if (auto* refused = std::get_if<Refusal>(&decision)) return refusal(std::move(refused->message), head.origin);

  // The origin can be dereferenced because read_origin_header() has already turned an absent one
  // into a refusal. ApplicationCall{} just fills the variant until the decision is moved in below.
  CommandAdmission admission{std::move(command), ApplicationCall{}, std::string(*head.origin)};
  if (auto* plugin = std::get_if<PluginCall>(&decision)) {
    admission.call = std::move(*plugin);
  } else {
    admission.call = std::move(std::get<ApplicationCall>(decision));
  }
  return admission;
}

Result<CommandBody> parse_command_body(std::string_view command, std::optional<std::vector<std::uint8_t>> body) {
  if (!body || body->empty()) {
    return Error{"the arguments of " + std::string(command) + " did not arrive: the web engine delivered the request without its body"};
  }
  if (body->size() > CommandProtocol::kMaxBodyBytes) return Error{"the arguments of " + std::string(command) + " are too large"};
  // For the five bytes {} NUL 7 8 the separator is at offset 2, so the text is 2 bytes and the raw
  // part is 5 - 2 - 1 = 2. Without a NUL the separator is end() and the whole body is text.
  const auto separator = std::find(body->begin(), body->end(), std::uint8_t{0});
  const std::string_view json(reinterpret_cast<const char*>(body->data()),
                              static_cast<std::size_t>(separator - body->begin()));
  // The total does not bound the text by itself: 2 MiB without a NUL passes the check above and is
  // stopped here.
  if (json.size() > CommandProtocol::kMaxArgumentsBytes) {
    return Error{"the arguments of " + std::string(command) + " are too large"};
  }
  // Short arguments leave room under the total: beside "{}" it would admit 68157438 raw bytes,
  // more than the 67108864 allowed.
  if (separator != body->end() && static_cast<std::size_t>(body->end() - separator - 1) > CommandProtocol::kMaxRawBytes) {
    return Error{"the bytes sent with " + std::string(command) + " are larger than 64 MiB"};
  }
  CommandBody parsed;
  // A body that begins with the NUL carries raw bytes and no text, and gets an empty object as its
  // arguments.
  if (json.empty()) {
    parsed.args = Json::Object{};
  } else {
    Result<Json> args = Json::parse(json);
    if (!args) return Error{"invalid arguments of " + std::string(command) + ": " + args.error().message};
    parsed.args = std::move(args).value();
  }
  // The json view points into body, so this must stay after the parse. The erase takes the
  // separator along with the text.
  if (separator != body->end()) {
    // In place: up to 64 MiB of pixels are not copied once more.
    body->erase(body->begin(), separator + 1);
    parsed.bytes = std::move(*body);
  }
  return parsed;
}

HttpResponse CommandProtocol::response(const Result<CommandValue>& result, const std::optional<std::string>& allow_origin) {
  HttpResponse response;
  // Pages of any origin may read the answer: refusals are meant to reach them.
  if (allow_origin) response.headers.emplace_back("access-control-allow-origin", *allow_origin);
  if (!result) {
    response.status = 400;
    response.headers.emplace_back("content-type", "application/json");
    // The message is serialized as a JSON string, with quotes and escapes, to match the content
    // type.
    const std::string text = Json(result.error().message).serialize();
    response.body.assign(text.begin(), text.end());
  } else if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*result)) {
    response.headers.emplace_back("content-type", "application/octet-stream");
    response.body = *bytes;
  } else {
    response.headers.emplace_back("content-type", "application/json");
    const std::string text = std::get<Json>(*result).serialize();
    response.body.assign(text.begin(), text.end());
  }
  response.headers.emplace_back("cache-control", "no-store");
  return response;
}

}  // namespace virel
