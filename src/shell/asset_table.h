#pragma once
// The front end's files as the build embeds them (see cmake/generate_assets.cmake).
#include <cstddef>

namespace orvane::shell {

struct EmbeddedAsset {
  const char* path;  // "/index.html", "/assets/index-abc.js", ...
  const char* mime_type;
  const unsigned char* brotli_begin;
  const unsigned char* brotli_end;
  std::size_t size;  // decompressed
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

}  // namespace orvane::shell
