#include "core/access/access_rules.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace virel {
namespace {

// Eight bytes as one number that orders as they do: one load and, on little-endian machines, one
// byte swap (written out where the compiler offers no builtin for it).
std::uint64_t big_endian_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__) || defined(__clang__)
    word = __builtin_bswap64(word);
#else
    word = (word >> 56) | ((word >> 40) & 0xFF00) | ((word >> 24) & 0xFF0000) | ((word >> 8) & 0xFF000000) |
           ((word << 8) & 0xFF00000000) | ((word << 24) & 0xFF0000000000) | ((word << 40) & 0xFF000000000000) | (word << 56);
#endif
  }
  return word;
}

// How two byte strings compare, and how many leading bytes they share.
struct Comparison {
  int order;           // <0, 0, >0 as in std::string_view::compare
  std::size_t common;  // the length of their common prefix
};

// Compares a and b, known to be equal in their first `from` bytes, eight bytes at a time: command
// names share long prefixes ("plugin:window|"), and this runs inline at every step of the search
// where a library comparison would be a call.
inline Comparison compare_from(std::string_view a, std::string_view b, std::size_t from) {
  const std::size_t shorter = a.size() < b.size() ? a.size() : b.size();
  std::size_t at = from;
  for (; at + 8 <= shorter; at += 8) {
    const std::uint64_t x = big_endian_word(a.data() + at);
    const std::uint64_t y = big_endian_word(b.data() + at);
    if (x != y) return {x < y ? -1 : 1, at + static_cast<std::size_t>(std::countl_zero(x ^ y) / 8)};
  }
  for (; at < shorter; ++at) {
    const auto x = static_cast<unsigned char>(a[at]);
    const auto y = static_cast<unsigned char>(b[at]);
    if (x != y) return {x < y ? -1 : 1, at};
  }
  return {a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1), shorter};
}

// A binary search over items sorted by their keys in std::string_view's order (bytes as unsigned
// values, then length); null when no item has exactly `key`. Every item between the two bounds
// shares with `key` at least the shorter of the prefixes that the bounds share with it, so each
// step compares only the bytes after that.
template <typename Item, typename KeyOf>
const Item* find_sorted(std::span<const Item> items, std::string_view key, KeyOf key_of) {
  std::size_t low = 0;
  std::size_t high = items.size();
  std::size_t common_low = 0;   // with the item before `low`
  std::size_t common_high = 0;  // with the item at `high`
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const Comparison comparison = compare_from(key, key_of(items[middle]), std::min(common_low, common_high));
    if (comparison.order == 0) return &items[middle];
    if (comparison.order > 0) {
      low = middle + 1;
      common_low = comparison.common;
    } else {
      high = middle;
      common_high = comparison.common;
    }
  }
  return nullptr;
}

}  // namespace

const CommandGrantEntry* find_command_entry(std::span<const CommandGrantEntry> table, std::string_view command) {
  return find_sorted(table, command, [](const CommandGrantEntry& entry) { return entry.command; });
}

const PermissionManifest* find_manifest(std::span<const PermissionManifest> manifests, std::string_view key) {
  return find_sorted(manifests, key, [](const PermissionManifest& manifest) { return manifest.key; });
}

const Permission* find_permission(const PermissionManifest& manifest, std::string_view identifier) {
  return find_sorted(manifest.permissions, identifier, [](const Permission& permission) { return permission.identifier; });
}

const PermissionSet* find_permission_set(const PermissionManifest& manifest, std::string_view identifier) {
  return find_sorted(manifest.permission_sets, identifier, [](const PermissionSet& set) { return set.identifier; });
}

}  // namespace virel
