#pragma once
// Looks up an embedded asset by its path under the page's origin and decompresses it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

struct Asset {
  std::string mime_type;
  std::vector<unsigned char> bytes;
};

/// The asset at `path` ("/" means "/index.html"), decompressed; nothing when there is
/// none or its bytes do not decompress to their recorded size. Any thread.
std::optional<Asset> load_asset(std::string_view path);

}  // namespace orvane::shell
