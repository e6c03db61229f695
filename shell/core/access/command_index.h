// The perfect-hash index of a command table: the build writes it beside each sorted table of the
// access rules, so that finding a command's entry costs one hash of its name, one slot read and one
// comparison, however many commands there are, and a refused name costs the same.
//
// The slots are a power of two in number; each holds 0 (no command hashes there) or the index of
// the one entry whose name does, plus one. The generator tries seeds until every name of the table
// has a slot of its own (tools/gen/access_rules_embed.cpp). The hash needs no resistance to chosen
// names: a lookup is one probe whatever the name, and the comparison decides.
//
//   const CommandGrantEntry* entry = find_indexed(rules.grants, rules.grant_index, "plugin:window|title");
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace virel {

struct CommandIndex {
  std::uint64_t seed = 0;
  std::span<const std::uint16_t> slots;  // empty: the table has no index
};

// Eight bytes at a time, each folded in by one multiply and shift; the length goes into the start
// so that names differing only by trailing zero bytes differ.
inline std::uint64_t command_hash(std::uint64_t seed, std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;
  auto mix = [](std::uint64_t h) {
    h *= 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 31);
  };
  std::uint64_t h = seed ^ (name.size() * kMultiplier);
  const char* at = name.data();
  std::size_t left = name.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    h = mix(h ^ word);
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, left);
    h = mix(h ^ word);
  }
  return mix(h);
}

// The slot of `name` in an index of `slot_count` slots, a power of two: the hash's high bits.
inline std::size_t command_slot(std::uint64_t seed, std::size_t slot_count, std::string_view name) {
  if (slot_count <= 1) return 0;
  return static_cast<std::size_t>(command_hash(seed, name) >> (64 - std::countr_zero(slot_count)));
}

// The entry of `table` named exactly `name`, through `index`; null when absent. `Entry` has a
// `command` member. An index slot that points past the table finds nothing.
template <typename Entry>
const Entry* find_indexed(std::span<const Entry> table, const CommandIndex& index, std::string_view name) {
  const std::uint16_t stored = index.slots[command_slot(index.seed, index.slots.size(), name)];
  if (stored == 0 || stored > table.size()) return nullptr;
  const Entry& entry = table[stored - 1];
  return entry.command == name ? &entry : nullptr;
}

}  // namespace virel
