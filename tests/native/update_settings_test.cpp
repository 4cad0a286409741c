// The update commands' settings: when there are any, the manifest's address, and the
// codes that failures fold into.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "updater/update_commands.h"

namespace orvane::updater {
namespace {

namespace facility = shell::updater;

TEST(UpdaterSettings, AreThereOnlyWhenBothTextsHoldMoreThanWhiteSpace) {
  // Each text is tried blank while the other is good, so both have to be looked at.
  EXPECT_FALSE(make_updater_settings("", "key"));
  EXPECT_FALSE(make_updater_settings("https://site", ""));
  EXPECT_FALSE(make_updater_settings(" \t\n", "key"));
  EXPECT_FALSE(make_updater_settings("https://site", "\xc2\xa0\xe3\x80\x80\xe2\x80\xa8"));  // NBSP, ideographic, LS
  // White space matters only in deciding whether a text is blank. This key starts with a no-break
  // space but has letters after it, so settings are returned.
  auto settings = make_updater_settings(" https://site ", "\xc2\xa0key");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->base_url, " https://site ");  // used untrimmed
  EXPECT_EQ(settings->pubkey, "\xc2\xa0key");
  // A default build carries none.
  EXPECT_FALSE(updater_settings());
}

TEST(UpdaterSettings, TheManifestLiesUnderTheBaseAddressWithOneSlash) {
  // Whether the base ends in three slashes, one or none, a single one stands before updates, and a
  // path such as /site is kept.
  EXPECT_EQ(manifest_address("https://orvane.example///"), "https://orvane.example/updates/latest.json");
  EXPECT_EQ(manifest_address("https://orvane.example"), "https://orvane.example/updates/latest.json");
  EXPECT_EQ(manifest_address("https://orvane.example/site/"), "https://orvane.example/site/updates/latest.json");
}

TEST(UpdaterSettings, FailuresFoldIntoTheirCodes) {
  using K = facility::ErrorKind;
  // Two rows are easily confused: a manifest error folds into invalid_manifest, but a
  // serialization error into download_failed.
  const std::pair<K, const char*> cases[] = {
      {K::signature, "invalid_signature"}, {K::base64, "invalid_signature"},
      {K::invalid_text, "invalid_signature"}, {K::signed_version, "invalid_signature"},
      {K::manifest, "invalid_manifest"}, {K::release_not_found, "invalid_manifest"},
      {K::target_not_found, "invalid_manifest"}, {K::http, "network"},
      {K::download_status, "network"}, {K::insecure_transport, "network"},
      {K::serialization, "download_failed"}, {K::date, "download_failed"},
      {K::io, "download_failed"}, {K::installer, "download_failed"},
  };
  // The error's own text is empty here, so the code has to come from the kind alone.
  for (const auto& [kind, code] : cases) EXPECT_EQ(fold_error({kind, ""}), code) << code;
}

}  // namespace
}  // namespace orvane::updater
