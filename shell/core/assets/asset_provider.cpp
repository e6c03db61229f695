/*
 * Looks keys up in the generated asset and policy-hash tables, decoding the bytes of an asset it
 * finds.
 */
#include "core/assets/asset_provider.h"

#include "core/assets/brotli_decoder.h"

namespace virel {

std::optional<std::vector<std::uint8_t>> AssetProvider::get(std::string_view key) const {
  const AssetEntry* entry = table_.find(key);
  if (entry == nullptr) return std::nullopt;
  return decode_brotli(entry->bytes);
}

std::vector<PolicyHash> AssetProvider::policy_hashes(std::string_view html_key) const {
  std::vector<PolicyHash> hashes;
  if (const PagePolicyHashes* page = policy_hashes_.pages.find(html_key)) {
    hashes.assign(page->hashes.begin(), page->hashes.end());
  }
  // Also reached without a page list, so an unknown key still yields the global hashes; duplicates
  // are kept.
  hashes.insert(hashes.end(), policy_hashes_.global.begin(), policy_hashes_.global.end());
  return hashes;
}

}  // namespace virel
