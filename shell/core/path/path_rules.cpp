/*
 * Binds each platform's free path functions into a constant table, so that a caller holding a
 * PathRules reference runs the same code under either rule set, and tests containment through that
 * table alone.
 */
#include "core/path/path_rules.h"

#include "core/path/posix_path.h"
#include "core/path/windows_path.h"

namespace virel {

const PathRules& posix_path_rules() {
  static constexpr PathRules kRules{"posix",
                                    '/',
                                    &posix_path::normalize,
                                    &posix_path::join,
                                    &posix_path::resolve,
                                    &posix_path::dirname,
                                    &posix_path::basename,
                                    &posix_path::extname,
                                    &posix_path::is_absolute};
  return kRules;
}

const PathRules& windows_path_rules() {
  static constexpr PathRules kRules{"windows",
                                    '\\',
                                    &windows_path::normalize,
                                    &windows_path::join,
                                    &windows_path::resolve,
                                    &windows_path::dirname,
                                    &windows_path::basename,
                                    &windows_path::extname,
                                    &windows_path::is_absolute};
  return kRules;
}

// Both sides end in exactly one separator before the prefix test, so a match can only stop at a
// component boundary: "/database/" does not start with "/data/", while "/data/" itself does. A
// root already ends in its separator and gets no second one, which would match nothing below it.
bool path_within(const PathRules& rules, std::string_view folder, std::string_view path) {
  const auto closed = [&](std::string text) {
    if (text.empty() || text.back() != rules.separator) text += rules.separator;
    return text;
  };
  return closed(rules.normalize(path)).starts_with(closed(rules.normalize(folder)));
}

}  // namespace virel
