#pragma once
// Semantic versions (MAJOR.MINOR.PATCH, optional pre-release and build metadata) and
// their precedence. Build metadata is kept but plays no part in the order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, in order
  std::string build;                     // without its "+"
};

/// The version, or nothing when the text is not exactly a semantic version (no blanks,
/// no leading "v", no leading zeros in numbers, no empty identifiers).
std::optional<SemVer> parse_semver(std::string_view text);

/// Negative, zero or positive as `a` comes before, with or after `b` in precedence.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace orvane::shell::updater
