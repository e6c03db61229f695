#include "core/assets/asset_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/startup/app_context.h"
#include "gen/perfect_hash.h"
#include "core/base/siphash.h"

namespace virel {
namespace {

constexpr std::uint8_t kStream[] = {1, 2, 3};

// With one entry every key lands on slot 0, so only the key comparison stands between a request
// and the wrong asset.
TEST(AssetTable, ComparesTheWholeKeyAtTheSlot) {
  const AssetEntry entries[] = {{"/index.html", kStream}};
  const Displacement pairs[] = {{0, 0}};
  const AssetTable table{7, pairs, entries};
  ASSERT_NE(table.find("/index.html"), nullptr);
  EXPECT_EQ(table.find("/index.html")->bytes.data(), kStream);
  using namespace std::string_view_literals;
  for (std::string_view other : {"/index.htm"sv, "/index.html\0"sv, "/INDEX.HTML"sv, "/index.htmx"sv, ""sv}) {
    EXPECT_EQ(table.find(other), nullptr) << other;
  }
}

TEST(AssetTable, WithoutDisplacementPairsNothingIsFound) {
  const AssetEntry entries[] = {{"/index.html", kStream}};
  EXPECT_EQ((AssetTable{7, {}, entries}).find("/index.html"), nullptr);
  const Displacement pairs[] = {{0, 0}};
  EXPECT_EQ((AssetTable{7, pairs, {}}).find("/index.html"), nullptr);
}

// The start-up check of a generated table: the shipped table passes; entries moved out of their
// slots, or a table without displacement pairs, fail naming the first entry out of place.
TEST(AssetTable, LayoutCheckFindsEveryEntryInItsOwnSlot) {
  const std::vector<std::string> keys = {"/index.html", "/app.js", "/styles/main.css", "/a/b"};
  auto layout = build_perfect_hash(keys);
  ASSERT_TRUE(layout) << layout.error().message;
  std::vector<AssetEntry> entries;
  for (const std::size_t index : layout->order) entries.push_back({keys[index], kStream});
  const AssetTable table{layout->hash_key, layout->displacements, entries};
  EXPECT_TRUE(check_layout(table));
  EXPECT_TRUE(check_layout(generated::compiled_app().assets));
  EXPECT_TRUE(check_layout(AssetTable{}));

  std::vector<AssetEntry> swapped = entries;
  std::swap(swapped[1], swapped[2]);
  const Result<void> misplaced = check_layout(AssetTable{layout->hash_key, layout->displacements, swapped});
  ASSERT_FALSE(misplaced);
  EXPECT_EQ(misplaced.error().message, "entry \"" + std::string(swapped[1].key) +
                                           "\" is stored in slot 1, but its key leads to slot 2");
  const Result<void> no_pairs = check_layout(AssetTable{layout->hash_key, {}, entries});
  ASSERT_FALSE(no_pairs);
  EXPECT_EQ(no_pairs.error().message, "entry \"" + std::string(entries[0].key) +
                                          "\" cannot be looked up: the table has no displacement pairs");
}

// d2 + f1 * d1 + f2 wraps at 2^32 before the modulo; computed here in 64 bits and truncated.
TEST(AssetTable, SlotArithmeticWrapsAt32Bits) {
  const std::uint64_t hash_key = 0x0123456789abcdefULL;
  const Displacement pairs[] = {{0xfffffffbu, 0xfffffff1u}, {0x80000001u, 0x7fffffffu}, {3, 0xffffffffu}};
  for (std::string_view key : {"/index.html", "/app.js", "/styles/main.css", "/a/b"}) {
    const SipHash128 h = siphash13_128(0, hash_key, key);
    const std::uint64_t g = h.h1 >> 32, f1 = h.h1 & 0xffffffffu, f2 = h.h2 & 0xffffffffu;
    const Displacement& pair = pairs[g % 3];
    const std::uint64_t wrapped = (pair.d2 + f1 * pair.d1 + f2) & 0xffffffffu;
    for (std::size_t entries : {1u, 7u, 1000u, 65537u}) {
      EXPECT_EQ(perfect_hash_slot(hash_key, pairs, entries, key), wrapped % entries) << key << " of " << entries;
    }
  }
}

}  // namespace
}  // namespace virel
