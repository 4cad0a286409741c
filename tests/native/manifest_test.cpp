// The release manifest: every form of it, and what is not a release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/updater/date_time.h"
#include "shell/updater/manifest.h"
#include "shell/updater/updater.h"

namespace orvane::shell::updater {
namespace {

// Two choices are pinned: which entry supplies the package, and which kind of error names the
// fault. Text that is not JSON is a serialization error, JSON of the wrong shape a manifest error,
// an unreadable date a date error, and a platform list without a wanted target is
// target_not_found.
TEST(Manifest, ReadsEveryFormAndRefusesWhatIsNotARelease) {
  const std::vector<std::string> appimage = targets_for(PackageKind::appimage);
  EXPECT_EQ(appimage, (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  EXPECT_EQ(targets_for(PackageKind::none), (std::vector<std::string>{"linux-x86_64"}));
  struct Case {
    const char* name;
    std::string body;
    // Empty when the body must parse. Only then is the url compared, so failing cases leave it
    // blank.
    std::optional<ErrorKind> error;
    const char* url;
  };
  // The Windows entry comes first in the text, so taking the first platform listed would give the
  // wrong url. This body is parsed again below for its notes, signature and date.
  const std::string platforms =
      R"({"version":"1.0.0","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":{)"
      R"("windows-x86_64":{"url":"https://w","signature":"W"},"linux-x86_64":{"url":"https://l","signature":"L"}}})";
  const Case cases[] = {
      {"platform entry", platforms, std::nullopt, "https://l"},
      {"kind entry first",
       R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://l","signature":"L"},)"
       R"("linux-x86_64-appimage":{"url":"https://a","signature":"A"}}})",
       std::nullopt, "https://a"},
      {"top level", R"({"version":"1.0.0","url":"https://t","signature":"T"})", std::nullopt, "https://t"},
      {"null notes and date", R"({"version":"1.0.0","notes":null,"pub_date":null,"url":"https://t","signature":"T"})",
       std::nullopt, "https://t"},
      {"other platforms only", R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       ErrorKind::target_not_found, ""},
      {"no version", R"({"url":"https://t","signature":"T"})", ErrorKind::manifest, ""},
      {"version not semver", R"({"version":"v1.0","url":"https://t","signature":"T"})", ErrorKind::manifest, ""},
      {"version a number", R"({"version":1,"url":"https://t","signature":"T"})", ErrorKind::manifest, ""},
      {"notes a number", R"({"version":"1.0.0","notes":3,"url":"https://t","signature":"T"})", ErrorKind::manifest,
       ""},
      {"no signature", R"({"version":"1.0.0","url":"https://t"})", ErrorKind::manifest, ""},
      {"entry not an object", R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://l"}})",
       ErrorKind::manifest, ""},
      {"platforms an array", R"({"version":"1.0.0","platforms":[]})", ErrorKind::manifest, ""},
      {"an array", R"([{"version":"1.0.0"}])", ErrorKind::manifest, ""},
      {"bad date", R"({"version":"1.0.0","pub_date":"yesterday","url":"https://t","signature":"T"})",
       ErrorKind::date, ""},
      {"not JSON", "<html>not found</html>", ErrorKind::serialization, ""},
      {"empty", "", ErrorKind::serialization, ""},
  };
  for (const auto& c : cases) {
    auto release = parse_manifest(c.body, appimage);
    // Stops the test on a mismatch, because the branches below read error() or value() according
    // to what the case expects.
    ASSERT_EQ(release.ok(), !c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(release.error().kind, *c.error) << c.name;
    } else {
      EXPECT_EQ(release.value().url, c.url) << c.name;
    }
  }
  auto full = parse_manifest(platforms, appimage);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value().notes, "n");
  EXPECT_EQ(full.value().signature, "L");
  ASSERT_TRUE(full.value().pub_date);
  // Midnight UTC on 1 January 2026 is 20454 days after the epoch; times 86400 seconds and 1000
  // that gives the expected milliseconds.
  EXPECT_EQ(unix_millis(*full.value().pub_date), 1767225600000);
}

}  // namespace
}  // namespace orvane::shell::updater
