/*
 * Searches the embedded table for an exact, case-sensitive path and decompresses the match into a
 * buffer of its recorded size.
 */
#include "shell/asset_store.h"

#include <brotli/decode.h>

#include <cstring>

#include "shell/asset_table.h"

namespace orvane::shell {

std::optional<Asset> load_asset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    const EmbeddedAsset& entry = kEmbeddedAssets[i];
    if (path != entry.path) continue;
    Asset asset{entry.mime_type, std::vector<unsigned char>(entry.size)};
    std::size_t decoded = entry.size;
    const auto status = BrotliDecoderDecompress(static_cast<std::size_t>(entry.brotli_end - entry.brotli_begin),
                                                entry.brotli_begin, &decoded, asset.bytes.data());
    // `decoded` went in as the buffer's capacity and comes back as the bytes written, so a stream
    // that ends early is caught here.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) return std::nullopt;
    return asset;
  }
  return std::nullopt;
}

}  // namespace orvane::shell
