// Semantic versions: which texts are versions, and how versions are ordered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/updater/semver.h"

namespace orvane::shell::updater {
namespace {

// The whole text must match, without a prefix, blanks or missing parts. Numbers must fit 64 bits:
// 18446744073709551615 is the largest, and one more is refused. A numeric pre-release part may be
// 0 but may not have a leading zero, so "0.3.7" passes and "01" fails.
TEST(SemVer, ReadsOnlyWholeSemanticVersions) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"0.10.0", true},
      {"1.0.0-alpha", true},
      {"1.0.0-alpha.1", true},
      {"1.0.0-0.3.7", true},
      {"1.0.0-x.7.z.92", true},
      {"1.0.0-a-b", true},
      {"1.0.0+20130313144700", true},
      {"1.0.0-beta+exp.sha.5114f85", true},
      {"1.0.0+001", true},  // build metadata may keep leading zeros
      {"18446744073709551615.0.0", true},
      {"", false},
      {"1", false},
      {"1.0", false},
      {"1.0.0.0", false},
      {"v1.0.0", false},
      {" 1.0.0", false},
      {"1.0.0 ", false},
      {"01.0.0", false},
      {"1.00.0", false},
      {"1.0.0-", false},
      {"1.0.0+", false},
      {"1.0.0-01", false},
      {"1.0.0-a..b", false},
      {"1.0.0-a_b", false},
      {"1.0.0+a+b", false},
      {"1.0.0-\xce\xb1", false},
      {"18446744073709551616.0.0", false},
      {"-1.0.0", false},
      {"1.-1.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_semver(c.text).has_value(), c.valid) << c.text;
  auto v = parse_semver("1.2.3-rc.1+build.7");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 3u);
  // The pre-release is split at its dots, because precedence compares it part by part; the parts
  // stay text, even "1". Build metadata plays no part in ordering and is kept as one string.
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "build.7");
}

TEST(SemVer, OrdersByPrecedenceAndIgnoresBuildMetadata) {
  // The list holds the places where comparing as text would go wrong: 0.9.99 comes before 0.10.0,
  // and beta.2 before beta.11. A numeric part ranks below a word, a shorter pre-release below its
  // extension, and a pre-release below its release.
  const std::vector<std::string> ascending = {
      "0.9.99",        "0.10.0-rc.1",  "0.10.0",      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",    "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",         "1.0.1",
      "1.1.0",         "2.0.0",        "10.0.0"};
  // Compares all 225 ordered pairs of the 15 versions, so both directions and equality with itself
  // are covered, not just neighbours.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      const int c = compare_semver(*parse_semver(ascending[i]), *parse_semver(ascending[j]));
      // Only the sign of the result is relied on, not its size.
      EXPECT_EQ(c < 0, i < j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(c == 0, i == j) << ascending[i] << " vs " << ascending[j];
    }
  }
  // Versions that differ only in build metadata compare as equal, although their texts differ.
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")), 0);
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0-rc.1+a"), *parse_semver("1.0.0-rc.1")), 0);
}

}  // namespace
}  // namespace orvane::shell::updater
