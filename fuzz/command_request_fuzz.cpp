// The command protocol as the backend runs it, from the parts of a request a page controls: the
// Origin header, the key header, the method, the window label, the request URL and the body,
// through both of its steps (admit, then the body's parse), with the shipped client's access rules.
//
// Input: one byte whose lowest bit says whether the Origin header is present and whose next bit
// makes the method GET; then the Origin header, the key header, the window label and the request
// URL (a line starting with "/" is a path of the command origin), each ended by a newline; then the
// body.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/access/access_authority.h"
#include "core/startup/app_context.h"
#include "core/bridge/command_request.h"
#include "core/access/gate.h"
#include "core/bridge/command_protocol.h"
#include "core/window/shell_addresses.h"
#include "core/base/json.h"
#include "core/base/text.h"
#include "core/access/page_origin.h"
#include "core/window/shell_platform.h"
#include "fuzz_input.h"

namespace {

using virel::fuzz::expect;

// The key of this run: the seeds send it ("000102...0f") so that the fuzzer gets past the check.
constexpr std::array<std::uint8_t, 16> kKeyBytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The page reads the text as JSON, in which a name that is not UTF-8 has its invalid bytes replaced.
bool is_head_refusal(const std::string& message, const std::string& command) {
  return message == "missing Origin header" || message == "Origin header value must be a string" ||
         message == "Origin header is not a valid URL" || message == "commands are sent with POST" ||
         message == virel::utf8_lossy("Command " + command + " not allowed by ACL");
}

void check_call(const std::variant<virel::PluginCall, virel::ApplicationCall>& decision, const std::string& command,
                const virel::AccessRules& rules) {
  if (const auto* call = std::get_if<virel::ApplicationCall>(&decision)) {
    expect(!command.starts_with("plugin:"), "plugin commands never reach the application");
    expect(call->command == command, "an application call carries the name as sent");
    return;
  }
  const auto& call = std::get<virel::PluginCall>(decision);
  expect(command.starts_with("plugin:" + call.plugin + "|" + call.command), "a plugin call is split from the name");
  expect(virel::find_command_entry(rules.grants, command) != nullptr, "a plugin call is a granted command");
  expect(!call.grants.empty(), "a plugin call carries the grants that admitted it");
  expect(std::all_of(call.grants.begin(), call.grants.end(),
                     [](const virel::CommandGrant& grant) {
                       return grant.origin.kind == virel::OriginContext::Kind::local;
                     }),
         "a local page is admitted by local grants only");
}

void check_body(const std::string& command, std::string_view body) {
  const virel::Result<virel::CommandBody> parsed =
      virel::parse_command_body(command, std::vector<std::uint8_t>(body.begin(), body.end()));
  if (!parsed) {
    const std::string& message = parsed.error().message;
    expect(message.starts_with("invalid arguments of " + command + ": ") ||
               message == "the arguments of " + command + " are too large",
           "a refused body is one of the defined texts");
    return;
  }
  const std::string text = parsed->args.serialize();
  const virel::Result<virel::Json> again = virel::Json::parse(text);
  expect(again.has_value() && *again == parsed->args, "parsed arguments serialise to JSON that parses to the same value");
  expect(again->serialize() == text, "serialising is stable");
  const std::size_t json_size = std::min(body.find('\0'), body.size());
  expect(parsed->bytes.size() == (json_size < body.size() ? body.size() - json_size - 1 : 0),
         "the raw bytes are all that follows the first NUL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const virel::AccessAuthority authority(virel::generated::compiled_app().access_rules);
  static const virel::ShellAddresses addresses(virel::ConfigRecord{}, virel::native_platform().asset_origin_form());
  static const virel::InvokeKey key(kKeyBytes);
  static const virel::CommandProtocol protocol(addresses, authority, key);

  virel::fuzz::FuzzFields fields(data, size);
  const std::uint8_t flags = fields.byte();
  const std::string_view origin_line = fields.line();
  const std::optional<std::string_view> origin_header =
      (flags & 1) != 0 ? std::optional(origin_line) : std::nullopt;
  const std::string_view key_header = fields.line();
  const std::string_view window_label = fields.line();
  const std::string_view url_line = fields.line();
  const std::string_view body = fields.rest();
  const std::string url = url_line.starts_with('/') ? "virel-ipc://localhost" + std::string(url_line) : std::string(url_line);
  const std::string_view method = (flags & 2) != 0 ? "GET" : "POST";

  const virel::CommandHeadOutcome outcome =
      protocol.admit({url, method, origin_header, key_header}, window_label, window_label);
  const virel::Result<virel::Url> parsed_url = virel::Url::parse(url);
  const std::string command =
      parsed_url ? virel::command_name_from_path(parsed_url->path) : std::string();
  if (const auto* refusal = std::get_if<virel::HttpResponse>(&outcome)) {
    expect(refusal->status == 400, "a refusal is a 400");
    const virel::Result<virel::Json> text =
        virel::Json::parse(std::string_view(reinterpret_cast<const char*>(refusal->body.data()), refusal->body.size()));
    expect(text && text->as_string() && is_head_refusal(*text->as_string(), command), "a refusal is a defined text");
    return 0;
  }
  const virel::Result<virel::Url> address = virel::read_origin_header(origin_header);
  expect(address.has_value(), "only a valid Origin header gets past the head");
  if (std::holds_alternative<virel::CommandDrop>(outcome)) {
    expect(!key.matches(key_header) || !parsed_url || !addresses.is_command_address(*parsed_url),
           "only another key or another address is dropped");
    return 0;
  }
  const auto& admission = std::get<virel::CommandAdmission>(outcome);
  expect(key_header == key.hex(), "an admitted request carries exactly the key");
  expect(parsed_url && addresses.is_command_address(*parsed_url), "an admitted request is of the command origin");
  expect(method == "POST", "an admitted request is a POST");
  expect(virel::fuzz::is_valid_utf8(*origin_header), "an accepted Origin header is UTF-8");
  // The shipped rules grant nothing to remote pages, so whatever is admitted comes from a local one.
  expect(addresses.classify(*address).is_local(), "a remote origin is never admitted");
  expect(address->scheme == "virel" && address->host == "localhost" && !address->port && address->userinfo.empty(),
         "only the asset origin itself is local");
  expect(admission.command == command, "the admission names the command as sent");
  check_call(admission.call, command, authority.rules());
  check_body(command, body);
  return 0;
}
