#include "core/startup/config_record.h"

namespace virel {
namespace {

// https://url.spec.whatwg.org/#scheme-state: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
bool begins_with_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

}  // namespace

Result<WindowUrl> WindowUrl::parse(std::string_view text) {
  WindowUrl result;
  result.text = std::string(text);
  if (!begins_with_scheme(text)) return result;
  auto url = Url::parse(text);
  if (!url) return Error{"invalid window URL \"" + std::string(text) + "\": " + url.error().message};
  const std::string scheme = ascii_lower(url->scheme);
  result.kind = (scheme == "http" || scheme == "https") ? Kind::external : Kind::custom;
  result.url = std::move(url.value());
  return result;
}

}  // namespace virel
