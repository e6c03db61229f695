/*
 * Finds entries in generated perfect-hash tables and checks that the tables are laid out as the
 * lookup expects. perfect_hash_slot computes the one slot a key can occupy, and both find_entry
 * and check_entries rely on it. A table that passes check_layout therefore has each of its entries
 * reachable through find.
 */
#include "core/assets/asset_table.h"

#include <limits>
#include <string>

#include "core/base/siphash.h"

namespace virel {
namespace {

template <typename Entry>
const Entry* find_entry(std::uint64_t hash_key, std::span<const Displacement> displacements,
                        std::span<const Entry> entries, std::string_view key) {
  const std::optional<std::size_t> slot = perfect_hash_slot(hash_key, displacements, entries.size(), key);
  if (!slot) return nullptr;
  // The slot is a remainder by entries.size(), so it is in range; an absent key also lands on some
  // entry, hence the comparison.
  const Entry& entry = entries[*slot];
  // string_view equality compares the lengths first, then the bytes.
  return entry.key == key ? &entry : nullptr;
}

template <typename Entry>
Result<void> check_entries(std::uint64_t hash_key, std::span<const Displacement> displacements,
                           std::span<const Entry> entries) {
  for (std::size_t slot = 0; slot < entries.size(); ++slot) {
    const std::string_view key = entries[slot].key;
    const std::optional<std::size_t> found = perfect_hash_slot(hash_key, displacements, entries.size(), key);
    // An empty optional never equals a slot, so a table without pairs goes on to the first error.
    // Of two entries with one key, at least one fails here.
    if (found == slot) continue;
    const std::string entry = "entry \"" + std::string(key) + "\"";
    if (!found) return Error{entry + " cannot be looked up: the table has no displacement pairs"};
    return Error{entry + " is stored in slot " + std::to_string(slot) + ", but its key leads to slot " +
                 std::to_string(*found)};
  }
  return {};
}

}  // namespace

std::optional<std::size_t> perfect_hash_slot(std::uint64_t hash_key, std::span<const Displacement> displacements,
                                             std::size_t entries, std::string_view key) {
  // The slot arithmetic is 32-bit; a generated table never comes near that size.
  if (displacements.empty() || entries == 0 || entries > std::numeric_limits<std::uint32_t>::max()) {
    // Also keeps both remainders below from dividing by zero.
    return std::nullopt;
  }
  const SipHash128 hash = siphash13_128(0, hash_key, key);
  const auto g = static_cast<std::uint32_t>(hash.h1 >> 32);
  const auto f1 = static_cast<std::uint32_t>(hash.h1);
  const auto f2 = static_cast<std::uint32_t>(hash.h2);
  const Displacement& pair = displacements[g % displacements.size()];
  // Unsigned sums wrap, as the layout requires. With d1 = 3, d2 = 5, f1 = 4, f2 = 10 and 7
  // entries, 27 mod 7 gives slot 6.
  const std::uint32_t slot = (pair.d2 + f1 * pair.d1 + f2) % static_cast<std::uint32_t>(entries);
  return slot;
}

const AssetEntry* AssetTable::find(std::string_view key) const {
  return find_entry(hash_key, displacements, entries, key);
}

const PagePolicyHashes* PagePolicyHashTable::find(std::string_view key) const {
  return find_entry(hash_key, displacements, entries, key);
}

Result<void> check_layout(const AssetTable& table) {
  return check_entries(table.hash_key, table.displacements, table.entries);
}

// Zero entries pass, with or without pairs, as there is nothing to misplace.
Result<void> check_layout(const PagePolicyHashTable& table) {
  return check_entries(table.hash_key, table.displacements, table.entries);
}

}  // namespace virel
