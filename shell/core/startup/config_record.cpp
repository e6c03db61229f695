/*
 * Sorts a window's address text into local path, web address or other scheme, and keeps the text
 * as written.
 */
#include "core/startup/config_record.h"

namespace virel {
Result<WindowUrl> WindowUrl::parse(std::string_view text) {
  WindowUrl result;
  result.text = std::string(text);
  // Kind stays app and url stays empty, so "index.html" never reaches Url::parse.
  if (!Url::begins_with_scheme(text)) return result;
  auto url = Url::parse(text);
  if (!url) return Error{"invalid window URL \"" + std::string(text) + "\": " + url.error().message};
  const std::string scheme = ascii_lower(url->scheme);
  result.kind = (scheme == "http" || scheme == "https") ? Kind::external : Kind::custom;
  result.url = std::move(url.value());
  return result;
}

}  // namespace virel
