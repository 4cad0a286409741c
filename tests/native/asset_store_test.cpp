/*
 * Loads embedded assets through load_asset() and checks which paths it answers and that the bytes
 * have the size recorded in kEmbeddedAssets.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/asset_store.h"
#include "shell/asset_table.h"

namespace orvane::shell {
namespace {

TEST(AssetStore, ServesThePageAtTheRootAndByName) {
  for (const char* path : {"/", "/index.html", ""}) {
    auto page = load_asset(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->mime_type, "text/html; charset=utf-8");
    const std::string text(page->bytes.begin(), page->bytes.end());
    EXPECT_NE(text.find("<div id=\"app\">"), std::string::npos);
  }
}

TEST(AssetStore, EveryEmbeddedFileDecompressesToItsSize) {
  // Without this, an empty table would pass, as the loop would check nothing.
  ASSERT_GT(kEmbeddedAssetCount, 1u);
  for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    auto asset = load_asset(kEmbeddedAssets[i].path);
    ASSERT_TRUE(asset) << kEmbeddedAssets[i].path;
    EXPECT_EQ(asset->bytes.size(), kEmbeddedAssets[i].size);
  }
}

TEST(AssetStore, AnswersNothingForPathsItDoesNotHold) {
  // A near miss is still a miss: a lost leading slash, other letter case or a trailing slash finds
  // nothing.
  for (const char* path : {"/missing.js", "index.html", "/../index.html", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_FALSE(load_asset(path)) << path;
  }
}

}  // namespace
}  // namespace orvane::shell
