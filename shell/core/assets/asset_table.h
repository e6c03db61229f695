// The asset table: the application's local web content as constant data, and the hash lists for a
// content-security policy beside it.
//
// The build generates both (tools/gen/asset_embed.cpp) as const globals over constant arrays, so the
// types here are plain views: nothing is copied or allocated, and any number of threads may read
// them. Lookup is a perfect hash: one keyed hash, one displacement pair, one key comparison.
//
//   const AssetEntry* entry = table.find("/index.html");
//   if (entry != nullptr) decode_brotli(entry->bytes);   // the stored bytes are a Brotli stream
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/base/result.h"

namespace virel {

// One displacement pair of the perfect hash, chosen per bucket by the generator.
struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// The slot at which `key` is stored, if present, in a perfect-hash table of `entries` entries:
// SipHash-1-3 (128-bit output) of exactly the key's bytes with k0 = 0 and k1 = `hash_key`; g, f1 =
// the high and low 32 bits of the first half, f2 = the low 32 bits of the second; the pair at
// g mod pairs; slot = (d2 + f1 * d1 + f2) mod entries in wrapping 32-bit arithmetic. Nothing when the
// table has no pairs or no entries. The caller still compares the key stored at the slot.
std::optional<std::size_t> perfect_hash_slot(std::uint64_t hash_key, std::span<const Displacement> displacements,
                                             std::size_t entries, std::string_view key);

// An asset: its key ("/" + path components joined by "/") and its stored Brotli stream.
struct AssetEntry {
  std::string_view key;
  std::span<const std::uint8_t> bytes;
};

struct AssetTable {
  std::uint64_t hash_key = 0;
  std::span<const Displacement> displacements;
  std::span<const AssetEntry> entries;  // in table order: entry i sits in slot i

  // The entry stored under exactly `key`, or nullptr. Does not allocate.
  const AssetEntry* find(std::string_view key) const;
};

// A hash source for a content-security policy, such as "'sha256-...'", for an inline script or
// style of an HTML page.
struct PolicyHash {
  enum class Kind { script, style };
  Kind kind = Kind::script;
  std::string_view text;
};

// The hash list of one HTML page, under the page's asset key.
struct PagePolicyHashes {
  std::string_view key;
  std::span<const PolicyHash> hashes;
};

// The per-page hash lists, in the same perfect-hash layout as the asset table.
struct PagePolicyHashTable {
  std::uint64_t hash_key = 0;
  std::span<const Displacement> displacements;
  std::span<const PagePolicyHashes> entries;

  const PagePolicyHashes* find(std::string_view key) const;
};

struct PolicyHashes {
  std::span<const PolicyHash> global;  // for every HTML page
  PagePolicyHashTable pages;
};

// Whether the layout agrees with the lookup: every entry is found in its own slot, at one keyed
// hash per entry. The build only writes tables that do; one that does not is damaged data, which
// would answer a request with the wrong entry or with none. The error names the first entry out
// of place.
//
//   if (Result<void> layout = check_layout(table); !layout) throw std::runtime_error(layout.error().message);
Result<void> check_layout(const AssetTable& table);
Result<void> check_layout(const PagePolicyHashTable& table);

}  // namespace virel
