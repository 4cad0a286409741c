// A download's announced length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/updater/updater.h"

namespace orvane::shell::updater {
namespace {

// A refusal is an empty optional. The twenty nines exceed even the unsigned 64-bit maximum, so a
// number too large is refused, not wrapped or cut to a limit.
TEST(ContentLength, IsAWholeDecimalNumberWithAnOptionalPlus) {
  EXPECT_EQ(parse_content_length("1000"), 1000u);
  EXPECT_EQ(parse_content_length("+12"), 12u);
  EXPECT_EQ(parse_content_length("0"), 0u);
  for (const char* bad : {"", "+", "-1", "1e3", "0x10", "++1", " 12", "12 ", "1,000", "99999999999999999999"})
    EXPECT_FALSE(parse_content_length(bad)) << bad;
}

}  // namespace
}  // namespace orvane::shell::updater
