/*
 * Checks that build_perfect_hash gives a layout from which AssetTable finds its keys, and that the
 * same keys give the same layout. A shared helper takes key sets of several sizes down the full
 * path: build the layout, check its shape, arrange the entries by it, then look keys up. The table
 * needs the hash key, the displacements and the arranged entries of one and the same layout. The
 * remaining tests pin the edge cases of one key, no keys and a repeated key.
 */
#include "gen/perfect_hash.h"

#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

namespace virel {
namespace {

std::vector<std::string> numbered_keys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/images/icon-" + std::to_string(i) + ".png");
  return keys;
}

// Builds the table the layout describes and checks that the lookup finds every key, and nothing
// that merely resembles one.
void expect_every_key_found(const std::vector<std::string>& keys) {
  SCOPED_TRACE(std::to_string(keys.size()) + " keys");
  Result<PerfectHashLayout> layout = build_perfect_hash(keys);
  ASSERT_TRUE(layout) << layout.error().message;
  // One displacement pair serves up to five keys, rounded up: 7 keys give 11 / 5 = 2 pairs and 100
  // keys give 20.
  EXPECT_EQ(layout->displacements.size(), (keys.size() + 4) / 5);

  std::vector<std::size_t> sorted = layout->order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::size_t> all(keys.size());
  std::iota(all.begin(), all.end(), 0);
  // Must stop here on failure, because the values of the order are used below as subscripts into
  // the keys.
  ASSERT_EQ(sorted, all) << "the order is not a permutation of the keys";

  std::vector<AssetEntry> entries;
  // Position i of the order holds the index of the key that belongs in slot i, so entries follow
  // the order and not the input.
  for (const std::size_t index : layout->order) entries.push_back({keys[index], {}});
  const AssetTable table{layout->hash_key, layout->displacements, entries};
  for (const std::string& key : keys) {
    const AssetEntry* found = table.find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->key, key);
    // One byte more and one byte less than a real key. Shortening "/index.html" gives
    // "/index.htm", which the second set holds as a key, hence the skip.
    for (const std::string& near : {key + "x", key.substr(0, key.size() - 1)}) {
      if (std::find(keys.begin(), keys.end(), near) != keys.end()) continue;  // itself a key of the set
      EXPECT_EQ(table.find(near), nullptr) << near;
    }
  }
}

TEST(PerfectHash, FindsEveryKeyOfTablesOfManySizes) {
  expect_every_key_found({"/index.html"});
  expect_every_key_found({"/index.html", "/index.htm"});
  expect_every_key_found({"/a", "/a/b", "/a/b/c", "/ab", "/abc", "/b", "/\xE6\x96\x87.html"});
  expect_every_key_found(numbered_keys(100));
}

TEST(PerfectHash, OneKeyGetsTheSinglePairZeroZero) {
  const std::vector<std::string> keys = {"/index.html"};
  Result<PerfectHashLayout> layout = build_perfect_hash(keys);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->displacements.size(), 1u);
  EXPECT_EQ(layout->displacements[0].d1, 0u);
  EXPECT_EQ(layout->displacements[0].d2, 0u);
  EXPECT_EQ(layout->order, std::vector<std::size_t>{0});
}

TEST(PerfectHash, SameKeysGiveTheSameLayout) {
  const std::vector<std::string> keys = numbered_keys(100);
  Result<PerfectHashLayout> first = build_perfect_hash(keys);
  Result<PerfectHashLayout> second = build_perfect_hash(keys);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->hash_key, second->hash_key);
  EXPECT_EQ(first->order, second->order);
  ASSERT_EQ(first->displacements.size(), second->displacements.size());
  for (std::size_t i = 0; i < first->displacements.size(); ++i) {
    EXPECT_EQ(first->displacements[i].d1, second->displacements[i].d1);
    EXPECT_EQ(first->displacements[i].d2, second->displacements[i].d2);
  }
}

TEST(PerfectHash, NoKeysGiveATableInWhichNothingIsFound) {
  Result<PerfectHashLayout> layout = build_perfect_hash({});
  ASSERT_TRUE(layout);
  EXPECT_TRUE(layout->displacements.empty());
  EXPECT_TRUE(layout->order.empty());
  const AssetTable table{layout->hash_key, layout->displacements, {}};
  EXPECT_EQ(table.find("/"), nullptr);
}

TEST(PerfectHash, RejectsDuplicateKeys) {
  // The equal keys are not neighbours, so comparing adjacent input keys would not be enough to
  // catch them.
  const std::vector<std::string> keys = {"/a", "/b", "/a"};
  Result<PerfectHashLayout> layout = build_perfect_hash(keys);
  ASSERT_FALSE(layout);
  EXPECT_NE(layout.error().message.find("distinct"), std::string::npos);
}

}  // namespace
}  // namespace virel
