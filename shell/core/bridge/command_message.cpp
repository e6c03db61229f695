#include "core/bridge/command_message.h"

#include "core/base/json.h"
#include "core/base/text.h"
#include "core/base/url.h"
#include "core/bridge/command_protocol.h"

namespace virel {
namespace {

const std::string* text_member(const Json& json, std::string_view name) {
  const Json* member = json.find(name);
  return member != nullptr ? member->as_string() : nullptr;
}

}  // namespace

Result<CommandMessage> read_command_message(std::string_view text) {
  // The largest body the request path takes, as base64 in a JSON string, and room for the rest: a
  // larger message is not read at all.
  if (text.size() > CommandProtocol::kMaxBodyBytes * 2) return Error{"the command message is too large"};
  Result<Json> json = Json::parse(text);
  if (!json) return Error{"not JSON: " + json.error().message};
  const std::string* kind = text_member(*json, "virel");
  const Json* id = json->find("id");
  const std::string* path = text_member(*json, "path");
  const std::string* key = text_member(*json, "key");
  const std::string* body = text_member(*json, "body");
  if (kind == nullptr || *kind != "invoke" || id == nullptr || id->as_number() == nullptr || path == nullptr ||
      key == nullptr || body == nullptr) {
    return Error{"not a command message"};
  }
  CommandMessage message{*id->as_number(), *path, *key, *body};
  if (const Json* bytes = json->find("bytes"); bytes != nullptr && !bytes->is_null()) {
    const std::optional<std::vector<std::uint8_t>> raw =
        bytes->as_string() != nullptr ? base64_decode(*bytes->as_string()) : std::nullopt;
    if (!raw) return Error{"the raw bytes of a command message are not base64"};
    message.body += '\0';
    message.body.append(raw->begin(), raw->end());
  }
  return message;
}

// The WHATWG URL Standard's origin of a URL, with the engines' reading of a scheme of their own that
// has a host (the scheme, host and port, as for a special scheme) in place of an opaque origin: that
// is the Origin both engines send for our own custom-scheme pages.
std::string origin_of_document(std::string_view source) {
  const Result<Url> url = Url::parse(source);
  if (!url) return "null";
  if (url->is_special()) return url->ascii_origin();
  if (!url->has_authority || url->host.empty()) return "null";
  std::string origin = ascii_lower(url->scheme) + "://" + url->host;
  if (url->port) origin += ":" + std::to_string(*url->port);
  return origin;
}

std::string command_answer_message(double id, const HttpResponse& response) {
  std::string type;
  for (const auto& [name, value] : response.headers) {
    if (equals_ascii_case_insensitive(name, "content-type")) type = value;
  }
  Json::Object answer{{"virel", Json("answer")}, {"id", Json(id)}, {"status", Json(static_cast<int>(response.status))},
                      {"type", Json(type)}};
  if (type == "application/octet-stream") {
    answer.push_back({"bytes", Json(base64_encode(response.body))});
  } else {
    const std::string_view text(reinterpret_cast<const char*>(response.body.data()), response.body.size());
    answer.push_back({"body", Json(std::string(text))});
  }
  return Json(std::move(answer)).serialize();
}

}  // namespace virel
