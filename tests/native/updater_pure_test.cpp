// The updater facility's pure parts: versions, date-times, manifests, signatures and
// the small rules of the update commands.
#include <gtest/gtest.h>

#include <sodium.h>

#include <string>
#include <vector>

#include "shell/updater/date_time.h"
#include "shell/updater/manifest.h"
#include "shell/updater/minisign.h"
#include "shell/updater/semver.h"
#include "shell/updater/updater.h"
#include "temp_tree.h"
#include "updater/update_commands.h"
#include "updater_fixture.h"

namespace orvane::shell::updater {
namespace {

using orvane::testing::Signer;
using orvane::testing::TempTree;

// The table checks just whether a text parses, and one full version is then taken apart field by
// field. The two 20-digit rows fix the range: 18446744073709551615 is 2^64 - 1 and is read, one
// more is refused instead of wrapping to 0. A leading zero is refused in the three main numbers
// and in a numeric pre-release part such as "-01".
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
  // The dereferences below need a value, so a failed parse has to end the test here.
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 2u);
  EXPECT_EQ(v->patch, 3u);
  // The pre-release is split at its dots and a numeric part stays text, "1" and not 1. The build
  // metadata below keeps its dot and stays one string.
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v->build, "build.7");
}

// The list must stay strictly ascending, because an entry's index serves as its expected rank.
// Several neighbours would swap places under a plain text comparison: "0.9.99" and "0.10.0-rc.1",
// "beta.2" and "beta.11", "2.0.0" and "10.0.0".
TEST(SemVer, OrdersByPrecedenceAndIgnoresBuildMetadata) {
  const std::vector<std::string> ascending = {
      "0.9.99",        "0.10.0-rc.1",  "0.10.0",      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta",    "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",         "1.0.1",
      "1.1.0",         "2.0.0",        "10.0.0"};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    // Starting j at 0 compares each pair in both directions and each entry with itself, 15 x 15 =
    // 225 comparisons, so a result that is right for (a, b) but wrong for (b, a) shows up.
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      // Both results are dereferenced unchecked, so a text added to the list must be a valid
      // version. Only the sign of the result is examined, not its size.
      const int c = compare_semver(*parse_semver(ascending[i]), *parse_semver(ascending[j]));
      EXPECT_EQ(c < 0, i < j) << ascending[i] << " vs " << ascending[j];
      EXPECT_EQ(c == 0, i == j) << ascending[i] << " vs " << ascending[j];
    }
  }
  // Equality has to hold both for two different build texts and for a build text against none.
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")), 0);
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0-rc.1+a"), *parse_semver("1.0.0-rc.1")), 0);
}

TEST(DateTime, ReadsRfc3339AndCountsMillisecondsInUtc) {
  struct Case {
    const char* text;
    bool valid;
    // Compared only when the text parses; the zeros in the refused rows are not read.
    std::int64_t millis;
  };
  // Three rows name one instant through different offsets: 10:00 at +02:00, 08:00 at Z and 04:30
  // at -03:30 all give 08:00 UTC. The leap second 23:59:60 counts as the next midnight,
  // 1483228800000, the first instant of 2017. Before 1970 the cut goes toward zero: 0.1 ms before
  // the epoch gives 0, where rounding down would give -1.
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
    // A wrong verdict ends the test at that row, so the rows after it go unreported until it
    // passes.
    ASSERT_EQ(instant.has_value(), c.valid) << c.text;
    if (instant) {
      EXPECT_EQ(unix_millis(*instant), c.millis) << c.text;
    }
  }
}

// The expected kinds separate the stages of reading: text that is not JSON gives serialization,
// JSON of the wrong shape gives manifest, an unreadable date gives date, and a well-formed
// platform list without a wanted key gives target_not_found.
TEST(Manifest, ReadsEveryFormAndRefusesWhatIsNotARelease) {
  const std::vector<std::string> appimage = targets_for(PackageKind::appimage);
  // The order is the order of preference: the key for the package kind comes before the general
  // one. An unknown kind has just the general key to look for.
  EXPECT_EQ(appimage, (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  EXPECT_EQ(targets_for(PackageKind::none), (std::vector<std::string>{"linux-x86_64"}));
  struct Case {
    const char* name;
    std::string body;
    // Empty means that the manifest must be read; url is then compared, and otherwise it is
    // ignored.
    std::optional<ErrorKind> error;
    const char* url;
  };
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
    // Has to hold before the branch below, since error() is asked of a failure and value() of a
    // success.
    ASSERT_EQ(release.ok(), !c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(release.error().kind, *c.error) << c.name;
    } else {
      EXPECT_EQ(release.value().url, c.url) << c.name;
    }
  }
  // The table compares addresses only, so the first manifest is read again for its other fields.
  // The signature must be "L", from the same entry as the address, and the date is midnight UTC on
  // 1 January 2026.
  auto full = parse_manifest(platforms, appimage);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full.value().notes, "n");
  EXPECT_EQ(full.value().signature, "L");
  ASSERT_TRUE(full.value().pub_date);
  EXPECT_EQ(unix_millis(*full.value().pub_date), 1767225600000);
}

// The results are optional, and an empty one equals no number, so these comparisons also prove
// that parsing succeeded. That keeps a length of 0 distinct from a refusal. The last refused text,
// twenty nines, exceeds 2^64 - 1.
TEST(ContentLength, IsAWholeDecimalNumberWithAnOptionalPlus) {
  EXPECT_EQ(parse_content_length("1000"), 1000u);
  EXPECT_EQ(parse_content_length("+12"), 12u);
  EXPECT_EQ(parse_content_length("0"), 0u);
  for (const char* bad : {"", "+", "-1", "1e3", "0x10", "++1", " 12", "12 ", "1,000", "99999999999999999999"})
    EXPECT_FALSE(parse_content_length(bad)) << bad;
}

// GoogleTest builds a new fixture for each test, so each one gets its own directory, two new key
// pairs and an unsigned package.
class Signatures : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> bytes(const std::string& path) {
    const std::string s = TempTree::read(path);
    return {s.begin(), s.end()};
  }
  // Must stay the first member: members are built in order of declaration, and both signers keep a
  // reference to the tree and write their key files into it while they are constructed. It is also
  // destroyed last.
  TempTree tree;
  // The name goes into the key files and into the signature files, "package.bin.good.minisig"
  // against "package.bin.other.minisig", so the two signers do not overwrite each other.
  Signer key{tree, "good"};
  Signer other{tree, "other"};
  std::string package = tree.file("package.bin", "the package's bytes\n");
};

// One signer writes its signatures for a package to the same file again and again. The rows still
// differ because sign() returns the encoded text at once, before the next call replaces the file.
TEST_F(Signatures, VerifyBothAlgorithmsAndTheSignedVersion) {
  const auto message = bytes(package);
  struct Case {
    const char* name;
    std::string signature;
    std::string pubkey;
    // Empty means that no version is demanded of the trusted comment; the signature itself is
    // still checked.
    std::optional<std::string> version;
    std::optional<ErrorKind> error;
  };
  // The trusted comment holds fields parted by tabs here and by blanks in a later row; the version
  // is found in either form.
  const std::string prehashed = key.sign(package, "timestamp:1\tfile:package.bin\tversion:1.2.3");
  const std::string legacy = key.sign(package, "version:1.2.3", true);
  // The version must match a whole field: "version:1.2.3-rc.1" does not satisfy 1.2.3 although it
  // begins with it, and "release 1.2.3" lacks the field name. The rows signed by the other key
  // name the right version, so the key alone is what makes them fail.
  const Case cases[] = {
      {"prehashed", prehashed, key.pubkey(), "1.2.3", std::nullopt},
      {"legacy", legacy, key.pubkey(), "1.2.3", std::nullopt},
      {"blank-separated fields", key.sign(package, "file:p version:1.2.3"), key.pubkey(), "1.2.3", std::nullopt},
      {"no version required", key.sign(package, "timestamp:1"), key.pubkey(), std::nullopt, std::nullopt},
      {"another version", key.sign(package, "version:1.2.4"), key.pubkey(), "1.2.3", ErrorKind::signed_version},
      {"a longer version", key.sign(package, "version:1.2.3-rc.1"), key.pubkey(), "1.2.3", ErrorKind::signed_version},
      {"no version named", key.sign(package, "timestamp:1\tfile:package.bin"), key.pubkey(), "1.2.3",
       ErrorKind::signed_version},
      {"the version elsewhere in the comment", key.sign(package, "release 1.2.3"), key.pubkey(), "1.2.3",
       ErrorKind::signed_version},
      {"another key", other.sign(package, "version:1.2.3"), key.pubkey(), "1.2.3", ErrorKind::signature},
      {"another key, legacy", other.sign(package, "version:1.2.3", true), key.pubkey(), "1.2.3",
       ErrorKind::signature},
      {"signature not base64", "not base64!", key.pubkey(), "1.2.3", ErrorKind::base64},
      {"key not base64", prehashed, "%%%", "1.2.3", ErrorKind::base64},
      {"empty signature", "", key.pubkey(), "1.2.3", ErrorKind::signature},
      {"signature not text", "/w==", key.pubkey(), "1.2.3", ErrorKind::invalid_text},
      {"a public key for a signature", key.pubkey(), key.pubkey(), "1.2.3", ErrorKind::signature},
  };
  for (const auto& c : cases) {
    auto result = verify_minisign(message, c.signature, c.pubkey, c.version);
    // The detail is read only from a failed result, so an unexpected refusal explains itself in
    // the test output.
    ASSERT_EQ(result.ok(), !c.error) << c.name << ": " << (result.ok() ? "" : result.error().detail);
    if (c.error) {
      EXPECT_EQ(result.error().kind, *c.error) << c.name << ": " << result.error().detail;
    }
  }
}

// Both algorithms must refuse the same two changes to the package. The trusted comment is then
// changed while the package stays as signed.
TEST_F(Signatures, RefuseChangedBytesAndAChangedTrustedComment) {
  auto message = bytes(package);
  const std::string signature = key.sign(package, "version:1.2.3");
  const std::string legacy = key.sign(package, "version:1.2.3", true);
  for (const auto& sig : {signature, legacy}) {
    // Each change is made on a copy, because the untouched bytes are needed for the second
    // algorithm and for the edited comment at the end.
    auto flipped = message;
    // Byte 3 is the blank after "the": 0x20 becomes 0x21, a single changed bit with the length
    // unchanged.
    flipped[3] ^= 0x01;
    EXPECT_EQ(verify_minisign(flipped, sig, key.pubkey(), "1.2.3").error().kind, ErrorKind::signature);
    auto truncated = message;
    truncated.pop_back();
    EXPECT_EQ(verify_minisign(truncated, sig, key.pubkey(), "1.2.3").error().kind, ErrorKind::signature);
  }
  // Someone edits the trusted comment to name the version they want: the global
  // signature no longer verifies.
  const std::string unversioned = key.sign(package, "version:1.0.0");
  // The file now holds the result of the latest sign() call, the one naming 1.0.0; reading it
  // before that call would give the legacy signature with version:1.2.3, and the search below
  // would find nothing.
  std::string text = TempTree::read(package + ".good.minisig");
  const auto at = text.find("version:1.0.0");
  ASSERT_NE(at, std::string::npos);
  // 13 is the length of "version:1.0.0", eight characters up to the colon and five for the number.
  text.replace(at, 13, "version:1.2.3");
  const std::string edited = tree.file("edited.minisig", text);
  auto result = verify_minisign(message, orvane::testing::base64_of_file(edited), key.pubkey(), "1.2.3");
  ASSERT_FALSE(result.ok());
  // The kind matters: the edited comment names the wanted version, so the version check alone
  // would accept it. The refusal has to come from the signature over the comment.
  EXPECT_EQ(result.error().kind, ErrorKind::signature);
  (void)unversioned;
}

}  // namespace
}  // namespace orvane::shell::updater

namespace orvane::updater {
namespace {

using orvane::testing::TempTree;
namespace facility = shell::updater;

// White space is judged by Unicode and not just ASCII, as the third-to-last kind of blank text
// shows. Trimming serves this decision alone, and the stored texts keep their blanks.
TEST(UpdaterSettings, AreThereOnlyWhenBothTextsHoldMoreThanWhiteSpace) {
  EXPECT_FALSE(make_updater_settings("", "key"));
  EXPECT_FALSE(make_updater_settings("https://site", ""));
  EXPECT_FALSE(make_updater_settings(" \t\n", "key"));
  EXPECT_FALSE(make_updater_settings("https://site", "\xc2\xa0\xe3\x80\x80\xe2\x80\xa8"));  // NBSP, ideographic, LS
  auto settings = make_updater_settings(" https://site ", "\xc2\xa0key");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->base_url, " https://site ");  // used untrimmed
  EXPECT_EQ(settings->pubkey, "\xc2\xa0key");
  // A default build carries none.
  EXPECT_FALSE(updater_settings());
}

// All trailing slashes go before the fixed path is added, so three, one or none give the same
// form, and a path in the base address is kept.
TEST(UpdaterSettings, TheManifestLiesUnderTheBaseAddressWithOneSlash) {
  EXPECT_EQ(manifest_address("https://orvane.example///"), "https://orvane.example/updates/latest.json");
  EXPECT_EQ(manifest_address("https://orvane.example"), "https://orvane.example/updates/latest.json");
  EXPECT_EQ(manifest_address("https://orvane.example/site/"), "https://orvane.example/site/updates/latest.json");
}

TEST(UpdaterSettings, FailuresFoldIntoTheirCodes) {
  using K = facility::ErrorKind;
  // Fourteen kinds fold into four codes. The split does not follow the manifest's name: a body
  // that is not JSON or has a bad date counts as download_failed, while one with missing fields or
  // no fitting target counts as invalid_manifest.
  const std::pair<K, const char*> cases[] = {
      {K::signature, "invalid_signature"}, {K::base64, "invalid_signature"},
      {K::invalid_text, "invalid_signature"}, {K::signed_version, "invalid_signature"},
      {K::manifest, "invalid_manifest"}, {K::release_not_found, "invalid_manifest"},
      {K::target_not_found, "invalid_manifest"}, {K::http, "network"},
      {K::download_status, "network"}, {K::insecure_transport, "network"},
      {K::serialization, "download_failed"}, {K::date, "download_failed"},
      {K::io, "download_failed"}, {K::installer, "download_failed"},
  };
  // The detail is empty, so the code has to come from the kind alone.
  for (const auto& [kind, code] : cases) EXPECT_EQ(fold_error({kind, ""}), code) << code;
}

// One context is changed step by step, so the order of the steps matters: each answer depends on
// the marker, path and settings left by the steps before it.
TEST(InstallSupport, IsIntegratedOnlyForAConfiguredAppImageWithoutThePortableMarker) {
  TempTree tree;
  const std::string exe = tree.file("app/orvane", "");
  UpdateContext context;
  context.settings = UpdaterSettings{"https://site", "key"};
  context.executable_path = exe;
  // Captures by reference and sets just the package kind, so later changes to the path and
  // settings take effect in the next answer.
  auto answer = [&](facility::PackageKind kind) {
    context.facility.package_kind = kind;
    return updates_install_support(context).value();
  };
  using facility::PackageKind;
  EXPECT_EQ(answer(PackageKind::appimage), "integrated");
  // No marker exists yet, so the kind alone turns these answers to "manual".
  for (auto kind : {PackageKind::none, PackageKind::deb, PackageKind::rpm}) EXPECT_EQ(answer(kind), "manual");

  tree.file("app/Orvane.portable", "");
  EXPECT_EQ(answer(PackageKind::appimage), "manual");
  // The same name serves in turn as a file, a folder and a link, so each must be removed before
  // the next is made. Removing a link leaves its target in place.
  std::filesystem::remove(tree.path("app/Orvane.portable"));
  tree.dir("app/Orvane.portable");
  EXPECT_EQ(answer(PackageKind::appimage), "manual");
  std::filesystem::remove(tree.path("app/Orvane.portable"));
  tree.link("app/Orvane.portable", tree.dir("elsewhere"));  // a link to a folder counts
  EXPECT_EQ(answer(PackageKind::appimage), "manual");
  std::filesystem::remove(tree.path("app/Orvane.portable"));
  // This link is not removed again; the remaining "integrated" answers hold because it does not
  // count as a marker.
  tree.link("app/Orvane.portable", tree.path("missing"));  // a dangling link does not
  EXPECT_EQ(answer(PackageKind::appimage), "integrated");
  tree.file("app/orvane.portable", "");  // the name is case-sensitive
  EXPECT_EQ(answer(PackageKind::appimage), "integrated");

  // Without a path there is no folder in which to look for the marker, and the AppImage stays
  // "integrated".
  context.executable_path.reset();
  EXPECT_EQ(answer(PackageKind::appimage), "integrated");
  // Missing settings outweigh a package kind that could be installed.
  context.settings.reset();
  EXPECT_EQ(answer(PackageKind::appimage), "manual");
}

TEST(InstallSupport, InPlaceOnlyForAKindThisBuildInstalls) {
  using facility::PackageKind;
  for (auto kind : {PackageKind::none, PackageKind::deb, PackageKind::rpm, PackageKind::msi, PackageKind::nsis})
    EXPECT_FALSE(facility::installs_in_place(kind)) << facility::package_kind_name(kind);
  EXPECT_TRUE(facility::installs_in_place(PackageKind::appimage));
  UpdateContext context;
  context.settings = UpdaterSettings{"https://site", "key"};
  context.facility.package_kind = PackageKind::msi;
  // The context has no executable path, so no marker can be the cause; the kind decides.
  EXPECT_EQ(updates_install_support(context).value(), "manual");
}

TEST(InstallSupport, LooksForThePortableMarkerBesideTheFileThatAppImageNames) {
  // The running executable of an AppImage lies in its mounted image; the marker lies
  // beside the operator's own file.
  TempTree tree;
  const std::string appimage = tree.file("stick/Orvane.AppImage", "");
  const char* before = std::getenv("APPIMAGE");
  // Copied into a string because setenv may change or free the text that getenv pointed to.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("APPIMAGE", appimage.c_str(), 1);
  UpdateContext context;
  context.settings = UpdaterSettings{"https://site", "key"};
  context.facility.package_kind = facility::PackageKind::appimage;
  // APPIMAGE is read during this call and the result is stored, so the two answers below rest on
  // the stored path.
  context.executable_path = installed_program_path(facility::PackageKind::appimage);
  EXPECT_EQ(context.executable_path, appimage);
  EXPECT_EQ(updates_install_support(context).value(), "integrated");
  // The marker goes into "stick", the folder of the named file, and not beside the test
  // executable.
  tree.file("stick/Orvane.portable", "");
  EXPECT_EQ(updates_install_support(context).value(), "manual");

  // Another kind, or an APPIMAGE that names no absolute path, goes by the executable.
  EXPECT_EQ(installed_program_path(facility::PackageKind::deb), facility::executable_path());
  ::setenv("APPIMAGE", "Orvane.AppImage", 1);
  // The relative name is set aside although the kind is AppImage; in the deb check above, the
  // variable still held an absolute path and the kind ruled it out.
  EXPECT_EQ(installed_program_path(facility::PackageKind::appimage), facility::executable_path());
  // The environment belongs to the whole process, so the earlier value is put back for later
  // tests, or the variable removed if there was none. The checks above are EXPECT and not ASSERT,
  // so a failed one still reaches this line.
  if (saved) ::setenv("APPIMAGE", saved->c_str(), 1);
  else ::unsetenv("APPIMAGE");
}

}  // namespace
}  // namespace orvane::updater
