// Asset tables built in memory for tests: each file compressed with the encoder settings of the
// build (tools/gen/asset_embed.cpp) and laid out by the same perfect-hash builder.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <brotli/encode.h>

#include "core/assets/asset_table.h"
#include "gen/perfect_hash.h"

namespace virel::testing {

inline std::vector<std::uint8_t> brotli_compress(std::string_view text, int quality = 11) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The splash page as the repository holds it.
inline std::string splash_page() {
  std::ifstream in(VIREL_UI_DIR "/index.html", std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " VIREL_UI_DIR "/index.html");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Owns the stored streams and the entry array that an AssetTable views.
class AssetFixture {
 public:
  // (asset key, content) pairs.
  explicit AssetFixture(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> keys;
    for (const auto& file : files) keys.push_back(file.first);
    auto layout = build_perfect_hash(keys);
    if (!layout) throw std::runtime_error(layout.error().message);
    hash_key_ = layout->hash_key;
    displacements_ = layout->displacements;
    for (const std::size_t index : layout->order) {
      keys_.push_back(files[index].first);
      stored_.push_back(brotli_compress(files[index].second));
    }
  }

  // The stored stream of `key`, to damage it. Call table() again afterwards.
  std::vector<std::uint8_t>& stored(std::string_view key) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return stored_[i];
    }
    throw std::runtime_error("no asset " + std::string(key));
  }
  std::vector<std::vector<std::uint8_t>>& all_stored() { return stored_; }

  AssetTable table() {
    entries_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], stored_[i]});
    return AssetTable{hash_key_, displacements_, entries_};
  }

 private:
  std::uint64_t hash_key_ = 0;
  std::vector<Displacement> displacements_;
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> stored_;
  std::vector<AssetEntry> entries_;
};

}  // namespace virel::testing
