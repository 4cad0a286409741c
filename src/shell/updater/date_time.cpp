/*
 * Turns RFC 3339 text into UTC seconds and nanoseconds, and those into milliseconds. The parser
 * checks the fixed positions first, then the ranges, then the fraction and offset, whose place
 * varies, and refuses text left over. The day count does no checking itself and relies on the
 * parser having done it.
 */
#include "shell/updater/date_time.h"

namespace orvane::shell::updater {
namespace {

// The bounds test comes first, so a caller may probe past the end of a short text. `out` is
// written only on success.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
  if (at + count > s.size()) return false;
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    n = n * 10 + (s[i] - '0');
  }
  out = n;
  return true;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, since it indexes the table.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so the leap day falls at the end of one. For 2000-03-01, era is
  // 5 and yoe, doy and doe are 0: 5 * 146097 - 719468 = 11017 days.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<Instant> parse_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day))
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60)
    return std::nullopt;
  std::size_t at = 19;
  std::uint32_t nanos = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    const std::size_t first = at;
    std::uint32_t scale = 100000000;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // ".5" adds 5 * 100000000. After nine digits scale has reached 0, so further ones add
      // nothing.
      nanos += static_cast<std::uint32_t>(s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == first) return std::nullopt;
  }
  if (at >= s.size()) return std::nullopt;
  std::int64_t offset_seconds = 0;
  if (s[at] == 'Z' || s[at] == 'z') {
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    int oh, om;
    if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset_seconds = (s[at] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t local = days * 86400 + hour * 3600 + minute * 60 + second;
  // The offset is subtracted: 12:00+02:00 is 10:00 UTC.
  return Instant{local - offset_seconds, nanos};
}

std::int64_t unix_millis(const Instant& instant) {
  // Nanoseconds for a year such as 9999 overflow 64 bits. Second -1 with 999500000 nanos is
  // -500000 ns, which gives 0, not -1.
  const __int128 nanos = static_cast<__int128>(instant.seconds) * 1000000000 + instant.nanos;
  return static_cast<std::int64_t>(nanos / 1000000);  // division truncates toward zero
}

}  // namespace orvane::shell::updater
