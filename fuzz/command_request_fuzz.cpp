// The command message path as the backend runs it, from the parts of a request a page controls:
// the Origin header, the key header, the window label, the command name and the body, through
// read_origin_header, classify_page_origin, the key check, decide and the argument parser, with the
// shipped client's access rules.
//
// Input: one byte whose lowest bit says whether the Origin header is present; then the Origin
// header, the key header, the window label and the request path, each ended by a newline; then the
// body.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <variant>

#include "core/access/access_authority.h"
#include "core/startup/app_context.h"
#include "core/bridge/command_request.h"
#include "core/access/gate.h"
#include "core/base/json.h"
#include "core/access/page_origin.h"
#include "core/window/shell_platform.h"
#include "fuzz_input.h"

namespace {

using virel::fuzz::expect;

// The key of this run: the seeds send it ("000102...0f") so that the fuzzer gets past the check.
constexpr std::array<std::uint8_t, 16> kKeyBytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

bool is_origin_refusal(const std::string& message) {
  return message == "missing Origin header" || message == "Origin header value must be a string" ||
         message == "Origin header is not a valid URL";
}

void check_decision(const virel::GateDecision& decision, const std::string& command, const virel::PageOrigin& page,
                    const virel::AccessRules& rules) {
  if (const auto* refusal = std::get_if<virel::Refusal>(&decision)) {
    expect(refusal->message == "Command " + command + " not allowed by ACL", "a refusal is the ACL text");
    return;
  }
  expect(page.is_local(), "a remote origin is never admitted");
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

void check_arguments(std::string_view body) {
  const virel::Result<virel::Json> args = virel::Json::parse(body);
  if (!args) {
    expect(!args.error().message.empty(), "a refused body says why");
    return;
  }
  const std::string text = args->serialize();
  const virel::Result<virel::Json> again = virel::Json::parse(text);
  expect(again.has_value() && *again == *args, "parsed arguments serialise to JSON that parses to the same value");
  expect(again->serialize() == text, "serialising is stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const virel::AccessAuthority authority(virel::generated::compiled_app().access_rules);
  static const virel::LocalOrigins local{{virel::native_platform().asset_origin_form(), "virel"}, std::nullopt, {"virel"}};
  static const virel::InvokeKey key(kKeyBytes);

  virel::fuzz::FuzzFields fields(data, size);
  const bool has_origin = (fields.byte() & 1) != 0;
  const std::string_view origin_line = fields.line();
  const std::optional<std::string_view> origin_header = has_origin ? std::optional(origin_line) : std::nullopt;
  const std::string_view key_header = fields.line();
  const std::string_view window_label = fields.line();
  const std::string_view path = fields.line();
  const std::string_view body = fields.rest();

  const virel::Result<virel::Url> address = virel::read_origin_header(origin_header);
  if (!address) {
    expect(is_origin_refusal(address.error().message), "an Origin refusal is one of the defined texts");
    return 0;
  }
  expect(virel::fuzz::is_valid_utf8(*origin_header), "an accepted Origin header is UTF-8");
  const virel::PageOrigin page = virel::classify_page_origin(*address, local);
  if (page.is_local()) {
    // User information is no part of an origin (and the engine never sends any).
    expect(address->scheme == "virel" && address->host == "localhost" && !address->port,
           "only the asset origin itself is local");
  }

  expect(key.matches(key_header) == (key_header == key.hex()), "the key check accepts exactly the key");
  if (!key.matches(key_header)) return 0;  // such a request gets no answer

  const std::string command = virel::command_name_from_path(path);
  const virel::GateDecision decision = virel::decide(authority, command, window_label, window_label, page);
  check_decision(decision, command, page, authority.rules());
  if (!std::holds_alternative<virel::Refusal>(decision)) check_arguments(body);
  return 0;
}
