#pragma once
// What the build records in the executable about updates: the two update settings,
// the kind of package it was built as and, in test builds only, test settings.
#include <optional>
#include <string>

#include "shell/updater/updater.h"

namespace orvane::updater {

struct BuildSettings {
  std::string base_url;  // the product site's base address, as configured
  std::string pubkey;    // base64 of the update-signing minisign public key
  shell::updater::PackageKind package_kind = shell::updater::PackageKind::none;
  bool test_build = false;
  std::optional<std::string> test_ca_file;
  std::optional<int> test_stall_seconds;
};

/// The settings this executable was built with. In a test build, the environment
/// variables ORVANE_TEST_UPDATE_BASE_URL, ORVANE_TEST_UPDATE_PUBKEY,
/// ORVANE_TEST_UPDATE_CA_FILE and ORVANE_TEST_UPDATE_STALL_SECONDS take their places;
/// every other build ignores them.
const BuildSettings& build_settings();

}  // namespace orvane::updater
