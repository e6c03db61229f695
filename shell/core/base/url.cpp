/*
 * Splits the text of an absolute URL into a Url and answers questions about its origin. parse()
 * cuts off scheme, fragment, query, path, user information and port in that order; each cut
 * shortens what the next step searches, so the steps cannot be swapped freely. The host that
 * remains is checked last, by the rule for its kind. The origin methods build on what parse()
 * leaves behind, above all that `port` is empty when it equals the scheme's default.
 */
#include "core/base/url.h"

#include "core/base/text.h"

#include <array>

namespace virel {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The WHATWG URL Standard, "forbidden host code point": C0 controls, space, DEL and " #/:<>?@[\\]^|".
// A table, since every byte of every host that the command and asset schemes receive is checked.
constexpr std::array<bool, 256> kForbiddenHostBytes = [] {
  std::array<bool, 256> forbidden{};
  // The bound 0x21 takes in the space (0x20) along with the C0 controls.
  for (int byte = 0; byte < 0x21; ++byte) forbidden[byte] = true;
  forbidden[0x7f] = true;
  for (const char c : std::string_view(" #/:<>?@[\\]^|")) forbidden[static_cast<unsigned char>(c)] = true;
  return forbidden;
}();

// The cast keeps the index within 0 to 255: where char is signed, a byte such as 0xe9 would
// otherwise be a negative index.
bool is_forbidden_host_byte(char c) { return kForbiddenHostBytes[static_cast<unsigned char>(c)]; }

// The WHATWG URL Standard, "forbidden domain code point" (ASCII only: non-ASCII domains would need
// IDNA processing, and the engine always sends them in their ASCII form).
bool is_valid_domain(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    if (static_cast<unsigned char>(c) >= 0x80 || is_forbidden_host_byte(c) || c == '%') return false;
  }
  return true;
}

// Tests the brackets and the characters between them, of which there must be at least one: "[::1]"
// passes, "[]" is too short.
bool is_valid_ipv6_literal(std::string_view host) {
  if (host.size() < 3 || host.front() != '[' || host.back() != ']') return false;
  for (char c : host.substr(1, host.size() - 2)) {
    if (!is_hex(c) && c != ':' && c != '.') return false;
  }
  return true;
}

bool is_valid_opaque_host(std::string_view host) {
  for (char c : host) {
    if (is_forbidden_host_byte(c)) return false;
  }
  return true;
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

// Whether `text` is `lower` (lower-case ASCII) but for the case of its letters; no copy is made,
// since these checks run for every URL parsed.
}  // namespace

std::optional<std::uint16_t> Url::default_port(std::string_view scheme) {
  if (equals_ascii_case_insensitive(scheme, "http") || equals_ascii_case_insensitive(scheme, "ws")) return 80;
  if (equals_ascii_case_insensitive(scheme, "https") || equals_ascii_case_insensitive(scheme, "wss")) return 443;
  if (equals_ascii_case_insensitive(scheme, "ftp")) return 21;
  return std::nullopt;
}

// "file" is tested by name because it is special but has no default port.
bool Url::is_special() const { return equals_ascii_case_insensitive(scheme, "file") || default_port(scheme).has_value(); }

Result<Url> Url::parse(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte == 0x7f) return Error{"URL contains whitespace or a control character"};
  }

  // The WHATWG URL Standard, "scheme state"
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) {
    return Error{"URL has no scheme"};
  }
  if (!begins_with_scheme(text)) return Error{"URL scheme contains an invalid character"};
  Url url;
  url.scheme = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  // The fragment goes first, so that a '?' behind the '#' stays in it: "a:b#c?d" has the fragment
  // "c?d" and no query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }

  const bool special = url.is_special();
  if (!rest.starts_with("//")) {
    if (special) return Error{"URL of scheme " + url.scheme + " needs a host"};
    url.path = std::string(rest);  // an opaque path, as in data: or about:blank
    return url;
  }

  url.has_authority = true;
  rest.remove_prefix(2);
  // Query and fragment are already gone, so only a '/' can end the authority here.
  const std::size_t authority_end = rest.find('/');
  std::string_view authority = rest.substr(0, authority_end);
  url.path = authority_end == std::string_view::npos ? std::string() : std::string(rest.substr(authority_end));

  // The last '@' separates, so "a@b@c" gives the user information "a@b" and the host "c".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }

  // The port follows the last ':' that is not inside an IPv6 literal.
  std::string_view host = authority;
  const std::size_t bracket = authority.rfind(']');
  const std::size_t port_colon = authority.rfind(':');
  // In "[::1]:8080" the last ':' (5) lies behind the ']' (4) and starts a port; in "[::1]" it (2)
  // lies inside the literal.
  if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
    host = authority.substr(0, port_colon);
    const std::string_view digits = authority.substr(port_colon + 1);
    if (!digits.empty()) {
      std::uint32_t value = 0;
      for (char c : digits) {
        if (!is_digit(c)) return Error{"URL port is not a number"};
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Tested after each digit, so `value` is at most 65535 * 10 + 9 before the test and cannot
        // overflow, however many digits follow.
        if (value > 65535) return Error{"URL port is out of range"};
      }
      const auto port = static_cast<std::uint16_t>(value);
      if (port != default_port(url.scheme)) url.port = port;
    }
  }
  url.host = std::string(host);

  if (!url.host.empty() && url.host.front() == '[') {
    if (!is_valid_ipv6_literal(url.host)) return Error{"URL host is not a valid IPv6 address"};
  } else if (special && !equals_ascii_case_insensitive(url.scheme, "file")) {
    if (!is_valid_domain(url.host)) return Error{"URL host is empty or not a valid domain"};
  } else if (!is_valid_opaque_host(url.host)) {
    return Error{"URL host contains an invalid character"};
  }
  return url;
}

std::string Url::ascii_origin() const {
  const std::string s = ascii_lower(scheme);
  // A "file" URL also ends here, since it has no default port.
  if (!default_port(s).has_value() || host.empty()) return "null";
  std::string origin = s + "://" + ascii_lower(host);
  if (port) origin += ":" + std::to_string(*port);
  return origin;
}

bool Url::has_origin(std::string_view origin_scheme, std::string_view origin_host,
                     std::optional<std::uint16_t> origin_port) const {
  return has_authority && userinfo.empty() && scheme == origin_scheme && host == origin_host && port == origin_port;
}

// One letter is enough for a scheme, so "C:\dir" gives true.
bool Url::begins_with_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return false;
  for (char c : text.substr(1, colon - 1)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace virel
