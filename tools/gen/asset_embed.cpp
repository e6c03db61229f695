#include "asset_embed.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <brotli/encode.h>

#include "core/assets/asset_path.h"
#include "core/base/text.h"
#include "gen/perfect_hash.h"
#include "cpp_writer.h"

namespace virel::gen {
namespace {

constexpr int kQuality = 11;     // the smallest output; compression runs once, at build time
constexpr int kWindowBits = 22;  // 4 MiB: larger than any asset we embed, and a modest decoder buffer

struct Asset {
  std::string key;
  std::string relative_path;
  std::size_t size = 0;
  std::vector<std::uint8_t> stored;
};

// https://www.rfc-editor.org/rfc/rfc7932
std::vector<std::uint8_t> compress(const std::string& content, const std::string& name) {
  const std::size_t bound = BrotliEncoderMaxCompressedSize(content.size());
  if (bound == 0) throw std::runtime_error(name + " is too large to compress");
  std::vector<std::uint8_t> out(bound);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, content.size(),
                             reinterpret_cast<const std::uint8_t*>(content.data()), &size, out.data())) {
    throw std::runtime_error("cannot compress " + name);
  }
  out.resize(size);
  return out;
}

std::vector<Asset> read_assets(const std::filesystem::path& asset_dir) {
  std::error_code error;
  if (!std::filesystem::is_directory(asset_dir, error)) {
    throw std::runtime_error("the asset directory " + asset_dir.string() + " is not a directory");
  }
  std::vector<Asset> assets;
  auto it = std::filesystem::recursive_directory_iterator(asset_dir, error);
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error) || error) continue;
    Asset asset;
    asset.relative_path = it->path().lexically_relative(asset_dir).generic_string();
    if (utf8_lossy(asset.relative_path) != asset.relative_path) {
      throw std::runtime_error("the asset file name " + utf8_lossy(asset.relative_path) + " is not UTF-8");
    }
    asset.key = asset_key(asset.relative_path);
    assets.push_back(std::move(asset));
  }
  if (error) throw std::runtime_error("cannot read the asset directory " + asset_dir.string() + ": " + error.message());
  std::sort(assets.begin(), assets.end(),
            [](const Asset& a, const Asset& b) { return a.relative_path < b.relative_path; });
  for (Asset& asset : assets) {
    const std::string content = read_file((asset_dir / asset.relative_path).string());
    asset.size = content.size();
    asset.stored = compress(content, asset.relative_path);
  }
  return assets;
}

std::string emit_table(const std::vector<Asset>& assets, const PerfectHashLayout& layout) {
  std::string out = "// Embedded assets: " + std::to_string(assets.size()) + ", Brotli quality " +
                    std::to_string(kQuality) + ", window 2^" + std::to_string(kWindowBits) + ".\n";
  for (std::size_t slot = 0; slot < layout.order.size(); ++slot) {
    const Asset& asset = assets[layout.order[slot]];
    out += "// " + cpp_string(asset.key) + ": " + std::to_string(asset.size) + " bytes, " +
           std::to_string(asset.stored.size()) + " stored\n";
    if (!asset.stored.empty()) {  // only a damaged empty file has no stored byte
      out += "constexpr std::uint8_t kAssetStream" + std::to_string(slot) + "[] = " + cpp_bytes(asset.stored) + ";\n";
    }
  }
  std::string entries = "{}";
  std::string displacements = "{}";
  if (!assets.empty()) {
    out += "constexpr virel::AssetEntry kAssetEntries[] = {\n";
    for (std::size_t slot = 0; slot < layout.order.size(); ++slot) {
      const Asset& asset = assets[layout.order[slot]];
      const std::string stream = asset.stored.empty() ? "{}" : "kAssetStream" + std::to_string(slot);
      out += "    {std::string_view(" + cpp_string(asset.key) + ", " + std::to_string(asset.key.size()) + "), " +
             stream + "},\n";
    }
    out += "};\nconstexpr virel::Displacement kAssetDisplacements[] = {\n";
    for (const Displacement& pair : layout.displacements) {
      out += "    {" + std::to_string(pair.d1) + "u, " + std::to_string(pair.d2) + "u},\n";
    }
    out += "};\n";
    entries = "kAssetEntries";
    displacements = "kAssetDisplacements";
  }
  out += "const virel::AssetTable kAssetTable{" + hex64(layout.hash_key) + ", " + displacements + ", " + entries +
         "};\n";
  out += "const virel::PolicyHashes kPolicyHashes{};\n";
  return out;
}

}  // namespace

std::string emit_asset_table(const std::filesystem::path& asset_dir, AssetDamage damage) {
  std::vector<Asset> assets = read_assets(asset_dir);
  if (damage == AssetDamage::truncated_streams) {
    // A stream ends exactly with the last bit of its last meta-block: without its last byte it is
    // always incomplete, whatever the decoder.
    for (Asset& asset : assets) asset.stored.pop_back();
  }
  std::vector<std::string> keys;
  for (const Asset& asset : assets) keys.push_back(asset.key);
  Result<PerfectHashLayout> layout = build_perfect_hash(keys);
  if (!layout) {
    // Name the files behind a duplicate key: "a\b" and "a/b" are one asset to the lookup.
    for (std::size_t i = 0; i < assets.size(); ++i) {
      for (std::size_t j = i + 1; j < assets.size(); ++j) {
        if (assets[i].key == assets[j].key) {
          throw std::runtime_error("the asset files " + assets[i].relative_path + " and " + assets[j].relative_path +
                                   " have the same key " + assets[i].key);
        }
      }
    }
    throw std::runtime_error("cannot build the asset table: " + layout.error().message);
  }
  if (damage == AssetDamage::misplaced_entries) {
    // With one entry every key leads to slot 0, so a single asset cannot be out of place.
    if (assets.size() < 2) throw std::runtime_error("misplacing the asset entries needs two assets or more");
    std::rotate(layout->order.rbegin(), layout->order.rbegin() + 1, layout->order.rend());
  }
  return emit_table(assets, *layout);
}

}  // namespace virel::gen
