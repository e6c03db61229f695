/*
 * Searches for a hash key and per-bucket displacements that send n distinct keys to n slots with
 * no gaps. build_perfect_hash rejects unusable key sets, then runs try_hash_key with one hash key
 * after another until a layout comes back. Each finished layout is replayed through
 * perfect_hash_slot, the lookup's own function, before it is returned.
 */
#include "gen/perfect_hash.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>

#include "core/base/siphash.h"

namespace virel {
namespace {

constexpr std::size_t kKeysPerBucket = 5;
constexpr std::uint64_t kFirstHashKey = 0x7669'7265'6c00'0001ULL;  // "virel", then a counter
constexpr std::uint64_t kHashKeyStep = 0x9e37'79b9'7f4a'7c15ULL;   // odd: the keys tried never repeat
constexpr int kHashKeyAttempts = 64;

struct KeyHash {
  std::uint32_t g, f1, f2;
};

// The same derivation as perfect_hash_slot; the result is checked against it below.
KeyHash hash_of(std::uint64_t hash_key, std::string_view key) {
  const SipHash128 h = siphash13_128(0, hash_key, key);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)};
}

// The sum wraps modulo 2^32 before the remainder is taken, so the width of these types is part of
// the result. With 7 entries, pair (2, 3), f1 = 10 and f2 = 4, the slot is (3 + 20 + 4) % 7 = 6.
std::uint32_t slot_of(const KeyHash& h, Displacement pair, std::uint32_t entries) {
  return (pair.d2 + h.f1 * pair.d1 + h.f2) % entries;
}

// Places every bucket with one hash key, or gives nothing when some bucket finds no free slots.
std::optional<PerfectHashLayout> try_hash_key(std::uint64_t hash_key, std::span<const std::string> keys) {
  const auto entries = static_cast<std::uint32_t>(keys.size());
  // Rounds up, so 11 keys get (11 + 4) / 5 = 3 buckets and a non-empty set has at least one.
  const std::size_t bucket_count = (keys.size() + kKeysPerBucket - 1) / kKeysPerBucket;

  std::vector<KeyHash> hashes;
  hashes.reserve(keys.size());
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    hashes.push_back(hash_of(hash_key, keys[i]));
    buckets[hashes.back().g % bucket_count].push_back(i);
  }
  std::vector<std::size_t> by_size(bucket_count);
  std::iota(by_size.begin(), by_size.end(), 0);
  // Large buckets need several free slots at once, which is easiest while the table is empty.
  // Stability keeps equal-sized buckets in index order, so the layout does not depend on the
  // sort's implementation.
  std::stable_sort(by_size.begin(), by_size.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  // Cannot be mistaken for a key index, since those stay below keys.size().
  constexpr std::size_t kFree = std::numeric_limits<std::size_t>::max();
  PerfectHashLayout layout{hash_key, std::vector<Displacement>(bucket_count),
                           std::vector<std::size_t>(keys.size(), kFree)};
  std::vector<std::uint32_t> slots;
  for (const std::size_t bucket : by_size) {
    const std::vector<std::size_t>& members = buckets[bucket];
    if (members.empty()) break;  // sorted by size: the rest are empty too
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < entries && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < entries && !placed; ++d2) {
        slots.clear();
        for (const std::size_t key : members) {
          const std::uint32_t slot = slot_of(hashes[key], {d1, d2}, entries);
          // The second test catches two keys of this same bucket meeting on one slot, which
          // `order` does not show yet.
          if (layout.order[slot] != kFree || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
          slots.push_back(slot);
        }
        if (slots.size() != members.size()) continue;
        // Written only once the whole bucket fits, so a rejected pair leaves nothing to undo.
        for (std::size_t i = 0; i < members.size(); ++i) layout.order[slots[i]] = members[i];
        layout.displacements[bucket] = {d1, d2};
        placed = true;
      }
    }
    // Two keys in one bucket with equal f1 and f2 collide under every pair; only another hash key
    // can separate them.
    if (!placed) return std::nullopt;
  }
  // There are as many slots as keys, so with every bucket placed no kFree is left and the caller
  // can index `keys` with each element.
  return layout;
}

}  // namespace

Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string> keys) {
  // try_hash_key narrows the count to 32 bits, which this limit keeps exact.
  if (keys.size() > std::numeric_limits<std::uint32_t>::max()) return Error{"too many keys for a perfect-hash table"};
  // Equal keys hash alike under every hash key, so without this test all attempts would be spent
  // in vain.
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
    return Error{"the keys of a perfect-hash table must be distinct"};
  }
  if (keys.empty()) return PerfectHashLayout{kFirstHashKey, {}, {}};

  std::uint64_t hash_key = kFirstHashKey;
  for (int attempt = 0; attempt < kHashKeyAttempts; ++attempt, hash_key += kHashKeyStep) {
    std::optional<PerfectHashLayout> layout = try_hash_key(hash_key, keys);
    if (!layout) continue;
    // The lookup is the authority: a layout it does not confirm is a bug here, not a table.
    for (std::size_t slot = 0; slot < layout->order.size(); ++slot) {
      const std::string& key = keys[layout->order[slot]];
      if (perfect_hash_slot(layout->hash_key, layout->displacements, keys.size(), key) != slot) {
        return Error{"perfect-hash layout disagrees with the lookup for key \"" + key + "\""};
      }
    }
    return std::move(*layout);
  }
  return Error{"no perfect-hash layout found for " + std::to_string(keys.size()) + " keys"};
}

}  // namespace virel
