/*
 * Turns version text into a SemVer and back. Parsing works from the right end inward: build
 * metadata is cut off at the first '+', then the pre-release at the first '-', and the rest must
 * be three numbers separated by dots. The first check that fails ends the parse with its Error, so
 * a caller never gets a half-filled version. Printing joins the same pieces with the same
 * separators, so text that parses comes back unchanged.
 */
#include "core/base/semver.h"

namespace virel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// <numeric identifier>: "0" or a digit sequence without a leading zero.
Result<std::uint64_t> parse_number(std::string_view text, const char* what) {
  if (text.empty()) return Error{std::string("version has no ") + what + " number"};
  if (text.size() > 1 && text[0] == '0') return Error{std::string("version ") + what + " number has a leading zero"};
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return Error{std::string("version ") + what + " number is not a number"};
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because unsigned arithmetic would wrap silently. After
    // 1844674407370955161 a digit 5 still fits and gives UINT64_MAX; for a 6 the bound drops to
    // 1844674407370955160 and the number is refused.
    if (value > (UINT64_MAX - digit) / 10) return Error{std::string("version ") + what + " number is too large"};
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers; numeric ones of a pre-release may not have leading zeros.
Result<void> check_identifiers(std::string_view text, bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) return Error{std::string("version ") + what + " has an empty identifier"};
    bool numeric = true;
    for (char c : id) {
      if (!is_identifier_char(c)) return Error{std::string("version ") + what + " has an invalid character"};
      numeric = numeric && is_digit(c);
    }
    // A single letter or '-' makes the identifier non-numeric, so "01a" passes where "01" does
    // not, and a lone "0" is fine.
    if (pre_release && numeric && id.size() > 1 && id[0] == '0') {
      return Error{"version pre-release identifier has a leading zero"};
    }
    if (dot == std::string_view::npos) return {};
    // After a trailing dot, start equals the text's size; substr then gives an empty identifier,
    // which the next pass refuses.
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer version;
  // '+' has to be looked for before '-', since build metadata may itself contain '-': "1.0.0+a-b"
  // has no pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    // A bare "1.0.0+" fails here, so in a parsed version an empty build means there was no '+'.
    if (auto checked = check_identifiers(version.build, false); !checked) return checked.error();
    text = text.substr(0, plus);
  }
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (auto checked = check_identifiers(version.pre_release, true); !checked) return checked.error();
    text = text.substr(0, dash);
  }
  const std::size_t dot1 = text.find('.');
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return Error{"version is not of the form MAJOR.MINOR.PATCH"};

  auto major = parse_number(text.substr(0, dot1), "major");
  if (!major) return major.error();
  auto minor = parse_number(text.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return minor.error();
  auto patch = parse_number(text.substr(dot2 + 1), "patch");
  if (!patch) return patch.error();
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build.empty()) text += "+" + build;
  return text;
}

}  // namespace virel
