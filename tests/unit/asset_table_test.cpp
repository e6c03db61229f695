#include "core/asset_table.h"

#include <gtest/gtest.h>

#include "core/siphash.h"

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
