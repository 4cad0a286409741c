#pragma once
// RFC 3339 date-times, as release manifests carry them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::shell::updater {

/// An instant: whole seconds since the Unix epoch (UTC) and the nanoseconds after them.
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;  // 0 to 999,999,999
};

/// The instant, or nothing when the text is not an RFC 3339 date-time with its offset
/// ("Z" or ±hh:mm). Digits past the ninth of the fraction are cut off. A leap second
/// (":60") counts as the first second of the next minute.
std::optional<Instant> parse_rfc3339(std::string_view text);

/// Milliseconds since the epoch: the nanosecond count divided by 1,000,000, truncated
/// toward zero.
std::int64_t unix_millis(const Instant& instant);

}  // namespace orvane::shell::updater
