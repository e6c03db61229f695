#include "core/assets/asset_protocol.h"

#include <array>
#include <optional>

#include "core/assets/asset_path.h"
#include "core/base/text.h"
#include "core/assets/content_type.h"

namespace virel {
namespace {

// The page path P that the candidates and the content type are derived from.
std::string page_path(const Url& url) {
  std::string_view path = url.path;
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = decode_request_path(path);
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

struct FoundAsset {
  std::string key;
  std::vector<std::uint8_t> bytes;
};

std::optional<FoundAsset> find_asset(const AssetProvider& assets, const std::string& path) {
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    std::string key = asset_key(candidate);
    if (std::optional<std::vector<std::uint8_t>> bytes = assets.get(key)) {
      return FoundAsset{std::move(key), std::move(*bytes)};
    }
  }
  return std::nullopt;
}

std::vector<std::uint8_t> to_bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

HttpResponse AssetProtocol::respond(const Url& request_url, std::string_view window_origin) const {
  const std::string path = page_path(request_url);
  std::optional<FoundAsset> found = find_asset(assets_, path);
  HttpResponse response;
  if (!found) {
    response.status = 500;
    response.headers = {{"content-type", "text/plain"}, {"access-control-allow-origin", std::string(window_origin)}};
    response.body = to_bytes("asset not found: " + path);
    return response;
  }

  if (found->key.ends_with(".html")) {
    // Pages always go out as valid UTF-8: invalid bytes are replaced here, the same way on every
    // engine, rather than left to each engine to interpret.
    const std::string_view text(reinterpret_cast<const char*>(found->bytes.data()), found->bytes.size());
    if (!is_utf8(text)) found->bytes = to_bytes(utf8_lossy(text));
  }
  response.status = 200;
  // A configured header that the protocol sets itself gives way to the protocol's value: two
  // headers of one name (two allow-origin values fail every cross-origin read) are never sent.
  // https://www.rfc-editor.org/rfc/rfc9110#section-5.1 (field names are case-insensitive)
  for (const ResponseHeader& header : security_.response_headers) {
    const bool set_by_protocol = equals_ascii_case_insensitive(header.name, "access-control-allow-origin") ||
                                 equals_ascii_case_insensitive(header.name, "content-type") ||
                                 (security_.content_security_policy &&
                                  equals_ascii_case_insensitive(header.name, "content-security-policy"));
    if (!set_by_protocol) response.headers.emplace_back(header.name, header.value);
  }
  response.headers.emplace_back("access-control-allow-origin", std::string(window_origin));
  response.headers.emplace_back("content-type", std::string(response_content_type(path, found->bytes)));
  if (security_.content_security_policy) {
    response.headers.emplace_back("content-security-policy", *security_.content_security_policy);
  }
  response.body = std::move(found->bytes);
  return response;
}

}  // namespace virel
