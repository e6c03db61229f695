// The request entry as the backend calls it, from the parts of a request a page controls: the
// Origin header, the key header, the method, the window label, the request URL and the body,
// through the whole sequence (preflight, admission, the body read and parsed, the command run), with
// the shipped client's access rules.
//
// Input: one byte whose lowest bit says whether the Origin header is present, whose next two bits
// choose the method (POST, GET, OPTIONS, POST) and whose fourth bit says that the engine handed
// over no body; then the Origin header, the key header, the window label and the request URL (a
// line starting with "/" is a path of the command origin), each ended by a newline; then the body,
// which for OPTIONS is the Access-Control-Request-Headers value.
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
#include "core/bridge/bridge_script.h"
#include "core/bridge/command_protocol.h"
#include "core/bridge/request_entry.h"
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
bool is_refusal(const std::string& message, const std::string& command) {
  const std::string name = virel::utf8_lossy(command);
  // The first six texts have to match in full. The last two are compared only by their beginning,
  // because the detail that follows them varies with the request. A new or reworded refusal text
  // has to be added here, or the target aborts on it.
  return message == "missing Origin header" || message == "Origin header value must be a string" ||
         message == "Origin header is not a valid URL" || message == "commands are sent with POST" ||
         message == "Command " + name + " not allowed by ACL" || message == "the arguments of " + name + " are too large" ||
         message.starts_with("invalid arguments of " + name + ": ") ||
         message.starts_with("the arguments of " + name + " did not arrive");
}

// Gives the value of the first header whose name equals the given one byte for byte, so a name in
// another case is not found. A missing header and an empty value both come back as an empty view.
// The view points into the response, which has to outlive it.
std::string_view header_value(const virel::HttpResponse& response, std::string_view name) {
  for (const auto& [n, v] : response.headers) {
    if (n == name) return v;
  }
  return {};
}

// Holds the routing decision against the name as sent. A name without the plugin prefix may go to
// the application as it is; for example, "plugin:a|b" has to arrive as a plugin call with plugin
// "a" and command "b". The rules passed in have to be those the decision was made with, or the
// grant lookup means nothing.
void check_call(const std::variant<virel::PluginCall, virel::ApplicationCall>& decision, const std::string& command,
                const virel::AccessRules& rules) {
  if (const auto* call = std::get_if<virel::ApplicationCall>(&decision)) {
    expect(!command.starts_with("plugin:"), "plugin commands never reach the application");
    expect(call->command == command, "an application call carries the name as sent");
    return;
  }
  const auto& call = std::get<virel::PluginCall>(decision);
  expect(command.starts_with("plugin:" + call.plugin + "|" + call.command), "a plugin call is split from the name");
  // The lookup takes the whole name as sent, not the split parts, so text left over after the
  // split has to be covered by the grant too.
  expect(virel::find_command_entry(rules.grants, command) != nullptr, "a plugin call is a granted command");
  // This has to be checked separately, because all_of below holds for an empty list.
  expect(!call.grants.empty(), "a plugin call carries the grants that admitted it");
  expect(std::all_of(call.grants.begin(), call.grants.end(),
                     [](const virel::CommandGrant& grant) {
                       return grant.origin.kind == virel::OriginContext::Kind::local;
                     }),
         "a local page is admitted by local grants only");
}

void check_body(const std::string& command, std::string_view body, const virel::CommandBody& parsed) {
  expect(!body.empty(), "a command never runs without its arguments");
  const std::string text = parsed.args.serialize();
  // The parsed value is compared after a round trip through text, since the body itself may differ
  // from it in spacing or escapes.
  const virel::Result<virel::Json> again = virel::Json::parse(text);
  expect(again.has_value() && *again == parsed.args, "parsed arguments serialise to JSON that parses to the same value");
  expect(again->serialize() == text, "serialising is stable");
  // Without a NUL, find gives npos and min turns that into the body size, so no raw bytes are
  // expected. With "{}", a NUL and "abc", the body has 6 bytes and json_size is 2, which leaves 6
  // - 2 - 1 = 3 raw bytes. A NUL at the very end leaves 0.
  const std::size_t json_size = std::min(body.find('\0'), body.size());
  expect(parsed.bytes.size() == (json_size < body.size() ? body.size() - json_size - 1 : 0),
         "the raw bytes are all that follows the first NUL");
  (void)command;
}

}  // namespace

// Serves one request, then sorts the outcome case by case: left to the engine, outside the command
// origin, preflight, refusal, dropped, admitted. Each case returns once checked, so the later
// checks rely on the earlier ones having been ruled out, and their order matters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // These objects are built on the first input and shared by all later ones. Each is built from
  // those above it, so the declaration order has to stay.
  static const virel::AccessAuthority authority(virel::generated::compiled_app().access_rules);
  static const virel::ConfigRecord config;
  static const virel::ShellAddresses addresses(config, virel::native_platform().asset_origin_form());
  static const virel::InvokeKey key(kKeyBytes);
  static const virel::CommandProtocol protocol(addresses, authority, key);
  static const virel::AssetProvider shipped_assets(virel::generated::compiled_app().assets,
                                                  virel::generated::compiled_app().policy_hashes);
  static const virel::AssetProtocol assets(shipped_assets, config.app.security);
  static const virel::RequestEntry entry(addresses, assets, protocol);

  virel::fuzz::FuzzFields fields(data, size);
  const std::uint8_t flags = fields.byte();
  const std::string_view origin_line = fields.line();
  // The origin line is consumed even when the header is absent, so the flag never shifts the
  // fields after it. A present but empty header stays distinct from a missing one.
  const std::optional<std::string_view> origin_header =
      (flags & 1) != 0 ? std::optional(origin_line) : std::nullopt;
  const std::string_view key_header = fields.line();
  const std::string_view window_label = fields.line();
  const std::string_view url_line = fields.line();
  const std::string_view body = fields.rest();
  const bool no_body = (flags & 8) != 0;
  const std::string command_origin = addresses.command_origin().serialize();
  const std::string url = url_line.starts_with('/') ? command_origin + std::string(url_line) : std::string(url_line);
  static constexpr std::string_view kMethods[] = {"POST", "GET", "OPTIONS", "POST"};
  // The mask keeps the index within the four entries. Flags of 5 give a present Origin header,
  // index (5 >> 1) & 3 = 2, which is OPTIONS, and a body that was handed over.
  const std::string_view method = kMethods[(flags >> 1) & 3];

  const virel::EngineRequest request{
      url, method,
      [&](std::string_view name) -> std::optional<std::string> {
        if (name == "Origin" && origin_header) return std::string(*origin_header);
        if (name == virel::kInvokeKeyHeader) return std::string(key_header);
        if (name == "Access-Control-Request-Method") return std::string("POST");
        if (name == "Access-Control-Request-Headers") return std::string(body);
        return std::nullopt;
      },
      [&](std::size_t limit) -> virel::Result<std::optional<std::vector<std::uint8_t>>> {
        // A successful result holding no value: distinct both from a failed read and from a body
        // of zero bytes.
        if (no_body) return std::optional<std::vector<std::uint8_t>>();
        // One byte more than the limit is handed over, so that a body that is too long can be told
        // from one that just fits. With a limit of 10, a body of 10 bytes gives 10 and one of 25
        // gives 11.
        const std::string_view read = body.substr(0, limit + 1);
        return std::optional(std::vector<std::uint8_t>(read.begin(), read.end()));
      }};
  // Set only by the runner below, so an empty value afterwards proves that no command ran.
  std::optional<virel::CommandAdmission> ran;
  const virel::CommandRunner run = [&](const virel::CommandAdmission& admission, virel::CommandBody parsed,
                                       virel::CommandAnswer answer) {
    // Copied, because the checks after serve need it once the runner has returned.
    ran = admission;
    check_body(admission.command, no_body ? std::string_view() : body, parsed);
    // Answering before the runner returns is what lets the check below rule out a later answer.
    answer(virel::Json(true));
  };
  const virel::RequestOutcome outcome = entry.serve(request, {window_label, window_label, ""}, run, nullptr);
  // Parsed here separately from the entry. A URL that does not parse counts as no command address
  // and leaves the command name empty.
  const virel::Result<virel::Url> parsed_url = virel::Url::parse(url);
  const bool command_address = parsed_url && addresses.is_command_address(*parsed_url);
  const std::string command = command_address ? virel::command_name_from_path(parsed_url->path) : std::string();

  expect(!std::holds_alternative<virel::Later>(outcome), "a command that answers at once is answered now");
  if (std::holds_alternative<virel::NotOurs>(outcome)) {
    // Asked of the raw text, since the URL may not have parsed.
    expect(!addresses.names_our_host(url), "only an address naming none of our hosts is left to the engine");
    return 0;
  }
  expect(addresses.names_our_host(url) || (parsed_url && addresses.is_asset_address(*parsed_url)) || command_address,
         "what is answered names one of our hosts");
  if (!command_address) {
    expect(!ran, "no command runs outside the command origin");
    return 0;
  }
  if (method == "OPTIONS") {
    // std::get throws on any other alternative, so a preflight that is dropped instead of answered
    // also stops the run.
    const auto& response = std::get<virel::HttpResponse>(outcome);
    expect(!ran, "a preflight runs nothing");
    if (response.status == 204) {
      expect(origin_header && header_value(response, "access-control-allow-origin") == *origin_header,
             "a preflight echoes exactly the Origin it was asked for");
      expect(header_value(response, "access-control-allow-methods") == "POST", "a preflight admits POST alone");
      expect(virel::equals_ascii_case_insensitive(header_value(response, "access-control-allow-headers"),
                                                  virel::kInvokeKeyHeader),
             "a preflight admits the key header alone");
    } else {
      expect(response.status == 403 && header_value(response, "access-control-allow-origin").empty(),
             "a refused preflight allows nothing");
    }
    return 0;
  }
  // A command that ran also answers with a response, so the type alone does not mark a refusal;
  // the runner must not have been called either.
  if (const auto* refusal = std::get_if<virel::HttpResponse>(&outcome); refusal && !ran) {
    expect(refusal->status == 400, "a refusal is a 400");
    const virel::Result<virel::Json> text =
        virel::Json::parse(std::string_view(reinterpret_cast<const char*>(refusal->body.data()), refusal->body.size()));
    expect(text && text->as_string() && is_refusal(*text->as_string(), command), "a refusal is a defined text");
    return 0;
  }
  const virel::Result<virel::Url> address = virel::read_origin_header(origin_header);
  if (std::holds_alternative<virel::Dropped>(outcome)) {
    expect(address.has_value(), "only a valid Origin header gets past to the key");
    expect(!key.matches(key_header), "only another key is dropped");
    expect(!ran, "a dropped request runs nothing");
    return 0;
  }
  // Only a response given after the runner was called gets this far, as every other outcome has
  // returned above.
  expect(ran.has_value(), "an answered command ran");
  expect(address.has_value(), "only a valid Origin header gets past the head");
  // Compared as text, so the same key written with upper-case digits would fail here.
  expect(key_header == key.hex(), "an admitted request carries exactly the key");
  expect(method == "POST", "an admitted request is a POST");
  expect(virel::fuzz::is_valid_utf8(*origin_header), "an accepted Origin header is UTF-8");
  // The shipped rules grant nothing to remote pages, so whatever is admitted comes from a local one.
  expect(addresses.classify(*address).is_local(), "a remote origin is never admitted");
  // Spells the local origin out part by part, independently of classify, so a classifier that
  // accepts too much is caught here.
  expect(address->scheme == "virel" && address->host == "localhost" && !address->port && address->userinfo.empty(),
         "only the asset origin itself is local");
  expect(ran->command == command, "the admission names the command as sent");
  check_call(ran->call, command, authority.rules());
  return 0;
}
