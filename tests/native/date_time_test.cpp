// RFC 3339 date-times as the release manifest writes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/updater/date_time.h"

namespace orvane::shell::updater {
namespace {

TEST(DateTime, ReadsRfc3339AndCountsMillisecondsInUtc) {
  struct Case {
    const char* text;
    bool valid;
    // Milliseconds since the start of 1970; not compared where the text is invalid.
    std::int64_t millis;
  };
  // An offset is subtracted to reach UTC: 10:00 at +02:00 and 04:30 at -03:30 are both 08:00. The
  // leap second 23:59:60 counts as the first second of the next day. At 23:59:59.9999 in 1969 the
  // instant is a tenth of a millisecond before zero, which gives 0 and not -1.
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", true, 0},
      {"1970-01-01T00:00:01.9999Z", true, 1999},  // cut, not rounded
      {"1970-01-01T00:00:01.1234567899Z", true, 1123},
      {"1969-12-31T23:59:59.9999Z", true, 0},  // toward zero, not down
      {"1969-12-31T23:59:58.5Z", true, -1500},
      {"2026-12-15T10:00:00+02:00", true, 1797321600000},
      {"2026-12-15T08:00:00Z", true, 1797321600000},
      {"2026-12-15T04:30:00-03:30", true, 1797321600000},
      {"2026-12-15t08:00:00z", true, 1797321600000},
      {"2026-12-15 08:00:00Z", true, 1797321600000},
      {"2024-02-29T00:00:00Z", true, 1709164800000},
      {"2016-12-31T23:59:60Z", true, 1483228800000},
      {"2023-02-29T00:00:00Z", false, 0},
      {"2026-13-01T00:00:00Z", false, 0},
      {"2026-12-00T00:00:00Z", false, 0},
      {"2026-12-15T24:00:00Z", false, 0},
      {"2026-12-15T08:60:00Z", false, 0},
      {"2026-12-15T08:00:00", false, 0},
      {"2026-12-15", false, 0},
      {"2026-12-15T08:00:00.Z", false, 0},
      {"2026-12-15T08:00:00+0200", false, 0},
      {"2026-12-15T08:00:00+24:00", false, 0},
      {"2026-12-15T08:00:00Z ", false, 0},
      {" 2026-12-15T08:00:00Z", false, 0},
      {"26-12-15T08:00:00Z", false, 0},
  };
  for (const auto& c : cases) {
    auto instant = parse_rfc3339(c.text);
    // Ends the test on a mismatch; the value is then compared only for texts that were read.
    ASSERT_EQ(instant.has_value(), c.valid) << c.text;
    if (instant) {
      EXPECT_EQ(unix_millis(*instant), c.millis) << c.text;
    }
  }
}

}  // namespace
}  // namespace orvane::shell::updater
