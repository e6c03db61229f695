// Semantic versions (Semantic Versioning 2.0.0, semver.org): the package information's version.
//
//   Result<SemVer> v = SemVer::parse("1.0.0");   // v->major == 1, v->pre_release.empty()
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace virel {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // dot-separated identifiers after '-', empty when absent
  std::string build;        // dot-separated identifiers after '+', empty when absent

  static Result<SemVer> parse(std::string_view text);
  std::string to_string() const;

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

}  // namespace virel
