// Builds the perfect-hash layout of a constant table at build time: the hash key, the displacement
// pairs and the order of the entries, such that perfect_hash_slot (asset_table.h) puts every key
// on its own entry.
//
// The method is "hash, displace and compress" (Belazzougui, Botelho, Dietzfelbinger, ESA 2009):
// keys fall into buckets of about five by g; the largest buckets are placed first, each by trying
// displacement pairs (d1, d2) until all its keys land on free slots. When a bucket finds no pair,
// the next hash key is tried. Hash keys start at a fixed value and step by a fixed amount, so the
// same keys always give the same table.
//
//   Result<PerfectHashLayout> layout = build_perfect_hash(keys);
//   // entry i of the table holds keys[layout->order[i]]
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/assets/asset_table.h"
#include "core/base/result.h"

namespace virel {

struct PerfectHashLayout {
  std::uint64_t hash_key = 0;
  std::vector<Displacement> displacements;  // one pair per bucket; none for an empty key set
  std::vector<std::size_t> order;           // table index -> index of the key in the input
};

// Fails when two keys are equal, or when no hash key within a fixed number of attempts works.
Result<PerfectHashLayout> build_perfect_hash(std::span<const std::string> keys);

}  // namespace virel
