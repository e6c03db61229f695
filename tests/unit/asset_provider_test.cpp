/*
 * Checks AssetProvider on its own, below the protocol: lookup with Brotli decoding, iteration over
 * the stored bytes, and the joining of a page's policy hashes with the global ones. The asset
 * tests take their table from an AssetFixture, while the policy test lays out a perfect-hash table
 * by hand and leaves the asset table empty.
 */
#include "core/assets/asset_provider.h"

#include <gtest/gtest.h>

#include "asset_fixture.h"

namespace virel {
namespace {

using testing::AssetFixture;
using testing::bytes_of;

TEST(AssetProvider, GetDecodesTheAssetUnderExactlyItsKey) {
  const std::string page = testing::splash_page();
  AssetFixture fixture({{"/index.html", page}, {"/app.js", "console.log(1)\n"}});
  const AssetProvider assets(fixture.table(), PolicyHashes{});
  EXPECT_EQ(assets.get("/index.html"), bytes_of(page));
  EXPECT_EQ(assets.get("/app.js"), bytes_of("console.log(1)\n"));
  // No normalising and no fallback happens at this level. The protocol serves "/index.html/" as
  // the page, but here a missing or an extra slash is simply a miss.
  EXPECT_EQ(assets.get("index.html"), std::nullopt);
  EXPECT_EQ(assets.get("/index.html/"), std::nullopt);
}

// A damaged asset gives the same nullopt as an unknown key, and its neighbour in the table still
// decodes.
TEST(AssetProvider, AnAssetThatDoesNotDecodeIsAbsent) {
  AssetFixture fixture({{"/index.html", testing::splash_page()}, {"/app.js", "console.log(1)\n"}});
  fixture.stored("/index.html").resize(fixture.stored("/index.html").size() / 2);
  const AssetProvider assets(fixture.table(), PolicyHashes{});
  EXPECT_EQ(assets.get("/index.html"), std::nullopt);
  EXPECT_TRUE(assets.get("/app.js"));
}

TEST(AssetProvider, IterateYieldsTheEntriesInTableOrderWithTheirStoredBytes) {
  AssetFixture fixture({{"/index.html", testing::splash_page()}, {"/a.css", "a {}"}, {"/b/c.js", "c()"}});
  const AssetTable table = fixture.table();
  const AssetProvider assets(table, PolicyHashes{});
  const std::span<const AssetEntry> entries = assets.iterate();
  // Fatal, because the loop below indexes table.entries with the same counter.
  ASSERT_EQ(entries.size(), 3u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The expected order is read from the table itself, not from the list given to the fixture.
    EXPECT_EQ(entries[i].key, table.entries[i].key);
    // The stored, still compressed bytes themselves, not a decoded copy.
    EXPECT_EQ(entries[i].bytes.data(), fixture.stored(table.entries[i].key).data());
    EXPECT_EQ(entries[i].bytes.size(), fixture.stored(table.entries[i].key).size());
  }
}

TEST(AssetProvider, PolicyHashesAreThePagesOwnThenTheGlobalOnes) {
  const PolicyHash global[] = {{PolicyHash::Kind::script, "'sha256-global'"}};
  const PolicyHash index_hashes[] = {{PolicyHash::Kind::style, "'sha256-index-style'"},
                                     {PolicyHash::Kind::script, "'sha256-index-script'"}};
  const PolicyHash about_hashes[] = {{PolicyHash::Kind::script, "'sha256-about'"}};
  const std::vector<std::string> keys = {"/index.html", "/about.html"};
  Result<PerfectHashLayout> layout = build_perfect_hash(keys);
  ASSERT_TRUE(layout);
  // Parallel to `keys`: lists[i] holds the hashes of keys[i].
  const std::span<const PolicyHash> lists[] = {index_hashes, about_hashes};
  std::vector<PagePolicyHashes> pages;
  // layout->order names, slot by slot, the key that belongs there. Pushing the pages in that order
  // puts each one in the slot its key hashes to; in the order of `keys`, a lookup could land on
  // the wrong page and miss.
  for (const std::size_t index : layout->order) pages.push_back({keys[index], lists[index]});
  const PolicyHashes policy{global, {layout->hash_key, layout->displacements, pages}};
  const AssetProvider assets(AssetTable{}, policy);

  const std::vector<PolicyHash> index = assets.policy_hashes("/index.html");
  // Two hashes of the page's own plus one global. The page's hashes keep their listed order, style
  // before script, and are not grouped by kind.
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0].text, "'sha256-index-style'");
  EXPECT_EQ(index[0].kind, PolicyHash::Kind::style);
  EXPECT_EQ(index[1].text, "'sha256-index-script'");
  EXPECT_EQ(index[2].text, "'sha256-global'");
  const std::vector<PolicyHash> other = assets.policy_hashes("/other.html");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].text, "'sha256-global'");
  // With no hashes configured at all, the lookup gives an empty list.
  EXPECT_TRUE(AssetProvider(AssetTable{}, PolicyHashes{}).policy_hashes("/index.html").empty());
}

}  // namespace
}  // namespace virel
