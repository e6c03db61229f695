#include "core/bridge/command_protocol.h"

#include <algorithm>
#include <memory>

#include "core/base/text.h"

namespace virel {
namespace {

HttpResponse refusal(std::string message, std::optional<std::string_view> origin_header) {
  std::optional<std::string> allow_origin;
  if (origin_header && is_utf8(*origin_header)) allow_origin.emplace(*origin_header);
  return CommandProtocol::response(Error{std::move(message)}, allow_origin);
}

}  // namespace

CommandHeadOutcome CommandProtocol::admit(const CommandRequestHead& head, std::string_view window_label,
                                          std::string_view webview_label) const {
  const Result<Url> page_address = read_origin_header(head.origin);
  if (!page_address) return refusal(page_address.error().message, head.origin);
  const PageOrigin page = addresses_.classify(*page_address);

  if (!key_.matches(head.invoke_key.value_or(""))) return CommandDrop{"unknown sender"};
  const Result<Url> url = Url::parse(head.url);
  if (!url || !addresses_.is_command_address(*url)) return CommandDrop{"not a command"};
  if (head.method != "POST") return refusal("commands are sent with POST", head.origin);

  std::string command = command_name_from_path(url->path);
  GateDecision decision = decide(access_, command, window_label, webview_label, page);
  if (auto* refused = std::get_if<Refusal>(&decision)) return refusal(std::move(refused->message), head.origin);

  CommandAdmission admission{std::move(command), ApplicationCall{}, std::string(*head.origin)};
  if (auto* plugin = std::get_if<PluginCall>(&decision)) {
    admission.call = std::move(*plugin);
  } else {
    admission.call = std::move(std::get<ApplicationCall>(decision));
  }
  return admission;
}

Result<CommandBody> parse_command_body(std::string_view command, std::vector<std::uint8_t> body) {
  if (body.size() > CommandProtocol::kMaxBodyBytes) return Error{"the arguments of " + std::string(command) + " are too large"};
  const auto separator = std::find(body.begin(), body.end(), std::uint8_t{0});
  const std::string_view json(reinterpret_cast<const char*>(body.data()),
                              static_cast<std::size_t>(separator - body.begin()));
  if (json.size() > CommandProtocol::kMaxArgumentsBytes) {
    return Error{"the arguments of " + std::string(command) + " are too large"};
  }
  if (separator != body.end() && static_cast<std::size_t>(body.end() - separator - 1) > CommandProtocol::kMaxRawBytes) {
    return Error{"the bytes sent with " + std::string(command) + " are larger than 64 MiB"};
  }
  CommandBody parsed;
  if (json.empty()) {
    parsed.args = Json::Object{};
  } else {
    Result<Json> args = Json::parse(json);
    if (!args) return Error{"invalid arguments of " + std::string(command) + ": " + args.error().message};
    parsed.args = std::move(args).value();
  }
  if (separator != body.end()) {
    // In place: up to 64 MiB of pixels are not copied once more.
    body.erase(body.begin(), separator + 1);
    parsed.bytes = std::move(body);
  }
  return parsed;
}

void CommandProtocol::run(CommandAdmission admission, std::vector<std::uint8_t> body, const CallSite& site,
                          std::span<Plugin* const> plugins, ResponseReply reply) const {
  Result<CommandBody> parsed = parse_command_body(admission.command, std::move(body));
  if (!parsed) return reply(response(parsed.error(), admission.allow_origin));
  // The answer may come after this call returns: it carries its own copy of what it echoes.
  auto answer = [allow_origin = std::move(admission.allow_origin), reply = std::move(reply)](Result<CommandValue> result) {
    reply(response(result, allow_origin));
  };
  run_command(admission.call, parsed->args, parsed->bytes, plugins, site, std::move(answer));
}

HttpResponse CommandProtocol::response(const Result<CommandValue>& result, const std::optional<std::string>& allow_origin) {
  HttpResponse response;
  // Pages of any origin may read the answer: refusals are meant to reach them.
  if (allow_origin) response.headers.emplace_back("access-control-allow-origin", *allow_origin);
  if (!result) {
    response.status = 400;
    response.headers.emplace_back("content-type", "application/json");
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
