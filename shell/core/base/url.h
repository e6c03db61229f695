// An absolute URL split into its components, as written.
//
// The client parses three kinds of URL: the compiled-in start page of a window, the Origin header of
// a command request, and the request URLs the engine hands to the asset protocol. Components keep
// the exact bytes of the input (no case folding, no percent-decoding), because the access rules
// compare origins byte for byte: `virel://LOCALHOST` is not the asset origin. ascii_origin() gives
// the normalised serialisation where one is needed.
//
//   Result<Url> url = Url::parse("https://virel.tarvelin.cn/index.html");
//   url->scheme  == "https";  url->host == "virel.tarvelin.cn";  url->path == "/index.html"
//   url->ascii_origin() == "https://virel.tarvelin.cn"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace virel {

struct Url {
  std::string scheme;             // as written, without ':'
  bool has_authority = false;     // the URL has "//" after the scheme
  std::string userinfo;           // without '@'
  std::string host;               // as written; IPv6 literals keep their brackets
  std::optional<std::uint16_t> port;
  std::string path;               // as written; an opaque path for URLs without authority
  std::optional<std::string> query;     // without '?'
  std::optional<std::string> fragment;  // without '#'

  // The WHATWG URL Standard, "scheme state": whether `text` starts with a scheme and its ':'
  // (ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"), as every absolute URL does.
  static bool begins_with_scheme(std::string_view text);

  // The WHATWG URL Standard, "basic URL parser", restricted to absolute URLs without
  // whitespace or control characters: such input never comes from the engine or from us.
  static Result<Url> parse(std::string_view text);

  // The WHATWG URL Standard, "special scheme" (compared without regard to case)
  bool is_special() const;
  static std::optional<std::uint16_t> default_port(std::string_view scheme);

  // The WHATWG HTML Standard, "ASCII serialisation of an origin"
  // Tuple origins for http, https, ws, wss and ftp; "null" for every opaque origin.
  std::string ascii_origin() const;

  // Whether this address is of exactly the origin (scheme, host, port), byte for byte, with no user
  // information: the one rule by which the shell decides that an address is one of its own. A port
  // that is empty or the scheme's default is no port, as the URL standard parses it.
  bool has_origin(std::string_view origin_scheme, std::string_view origin_host,
                  std::optional<std::uint16_t> origin_port = std::nullopt) const;
};

// ASCII lower-casing, for scheme and host comparisons that the standards define case-insensitively.
std::string ascii_lower(std::string_view text);

}  // namespace virel
