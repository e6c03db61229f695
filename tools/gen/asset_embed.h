// Embeds the local web content: every file of the asset directory, Brotli-compressed, as a
// perfect-hash asset table in generated C++ (see core/assets/asset_table.h for the lookup it serves).
//
//   out += "namespace virel::generated {\nnamespace {\n";
//   out += emit_asset_table(config_dir / *record.build.asset_directory, AssetDamage::none);
//   out += "}  // namespace\n}  // namespace virel::generated\n";
//
// The generated file must include "core/assets/asset_table.h" before that text.
#pragma once

#include <filesystem>
#include <string>

namespace virel::gen {

// C++ definitions of `const virel::AssetTable kAssetTable` and `const virel::PolicyHashes
// kPolicyHashes` over constant arrays, for the inside of an anonymous namespace. Files are read
// recursively in sorted order, each keyed by its path relative to `asset_dir` and compressed at
// quality 11 with a 22-bit window, so the same directory always gives the same text. The policy
// hash lists are empty: the client sets no content-security policy that could use them.
//
// `damage` is a test-build switch, to show how the client meets a damaged table. Never set it for a
// client that ships.
enum class AssetDamage {
  none,
  // Every stored stream loses its last byte: no asset decodes, and every request meets the
  // not-found response.
  truncated_streams,
  // Every entry is written one slot after its own (the last in the first), so that no key leads to
  // its entry: the start-up check of the layout refuses the table. Needs two assets or more.
  misplaced_entries,
};

// Throws std::runtime_error naming the file or the problem when the directory cannot be read, a
// file name is not UTF-8, two files map to the same key, or compression fails.
std::string emit_asset_table(const std::filesystem::path& asset_dir, AssetDamage damage);

}  // namespace virel::gen
