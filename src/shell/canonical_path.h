#pragma once
// Paths from the page are made absolute, normalised and resolved through symbolic links
// the way the kernel would resolve them, before any scope sees them; the facilities then
// act on the resolved path only, so "..", doubled separators and links cannot lead a
// checked path somewhere else. Toolkit-free; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace orvane::shell {

struct CanonicalPath {
  std::optional<std::string> path;  // absolute, without ".", ".." or links
  std::string error;                // why not, when there is no path
};

/// Resolves `input`: a leading "~" stands for `home`, a relative path is taken from
/// `working_directory`. Every existing component is resolved through its links; a part
/// that does not exist yet is kept as named below its nearest existing parent. Refuses
/// an empty text, a NUL byte, text that is not UTF-8, and link loops.
CanonicalPath canonicalize_path(std::string_view input, const std::string& home, const std::string& working_directory);

}  // namespace orvane::shell
