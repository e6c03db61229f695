// The client's embedded splash page, decoded on Windows by our own Brotli decoder (the Windows
// build links no libbrotli).
#include <gtest/gtest.h>

#include <string>

#include "core/assets/asset_provider.h"
#include "core/startup/app_context.h"
#include "win_test_support.h"

namespace virel {
namespace {

TEST(EmbeddedAssets, TheSplashPageDecodesToTheUiFolderFile) {
  const CompiledApp& app = generated::compiled_app();
  const AssetProvider assets(app.assets, app.policy_hashes);
  ASSERT_EQ(assets.iterate().size(), 1u);
  const std::optional<std::vector<std::uint8_t>> page = assets.get("/index.html");
  ASSERT_TRUE(page);
  const std::vector<std::uint8_t> source = win32::test::read_file(win32::test::windows_path(VIREL_UI_INDEX_PATH));
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(*page, source);
  EXPECT_FALSE(assets.get("/missing.html"));
}

}  // namespace
}  // namespace virel
