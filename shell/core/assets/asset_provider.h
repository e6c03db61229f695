// The asset provider: the embedded assets as the window shell reads them.
//
// Holds views of the generated asset table and policy hash lists (constant data that lives as long
// as the process) and decodes an asset afresh on every read into a buffer the caller owns. There is
// no cache and no mutable state, so any number of threads may call get at once.
//
//   AssetProvider assets(generated::kAssetTable, generated::kPolicyHashes);
//   std::optional<std::vector<std::uint8_t>> page = assets.get("/index.html");
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/assets/asset_table.h"

namespace virel {

class AssetProvider {
 public:
  AssetProvider(const AssetTable& table, const PolicyHashes& policy_hashes)
      : table_(table), policy_hashes_(policy_hashes) {}

  // The decoded bytes of the asset under exactly `key`. Absent when there is no such asset, and
  // also when its stored stream does not decode: a damaged asset is a missing one.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // The table's entries in table order, with their stored (still compressed) bytes.
  std::span<const AssetEntry> iterate() const { return table_.entries; }

  // The hashes for the policy of the HTML page `html_key`: the page's own, then the global ones.
  std::vector<PolicyHash> policy_hashes(std::string_view html_key) const;

 private:
  AssetTable table_;
  PolicyHashes policy_hashes_;
};

}  // namespace virel
