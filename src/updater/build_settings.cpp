/*
 * Gathers the compile-time macros into one settings object, made on the first call and shared by
 * all later ones. Test builds also let environment variables replace some of the values before the
 * object is fixed.
 */
#include "updater/build_settings.h"

#include <cstdlib>

#include "shell/fatal.h"

#ifndef ORVANE_UPDATE_BASE_URL
#define ORVANE_UPDATE_BASE_URL ""
#endif
#ifndef ORVANE_UPDATE_PUBKEY
#define ORVANE_UPDATE_PUBKEY ""
#endif
#ifndef ORVANE_PACKAGE_KIND
#define ORVANE_PACKAGE_KIND "none"
#endif
#ifndef ORVANE_UPDATER_TEST_BUILD
#define ORVANE_UPDATER_TEST_BUILD 0
#endif

namespace orvane::updater {
namespace {

BuildSettings make() {
  BuildSettings s;
  s.base_url = ORVANE_UPDATE_BASE_URL;
  s.pubkey = ORVANE_UPDATE_PUBKEY;
  auto kind = shell::updater::parse_package_kind(ORVANE_PACKAGE_KIND);
  // The macro must be a string literal, since it is joined to the message at compile time.
  if (!kind) shell::fatal("unknown package kind " ORVANE_PACKAGE_KIND);
  s.package_kind = *kind;
#if ORVANE_UPDATER_TEST_BUILD
  s.test_build = true;
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  if (auto v = env("ORVANE_TEST_UPDATE_BASE_URL")) s.base_url = *v;
  if (auto v = env("ORVANE_TEST_UPDATE_PUBKEY")) s.pubkey = *v;
  s.test_ca_file = env("ORVANE_TEST_UPDATE_CA_FILE");
  if (auto v = env("ORVANE_TEST_UPDATE_STALL_SECONDS")) s.test_stall_seconds = std::atoi(v->c_str());
#endif
  return s;
}

}  // namespace

const BuildSettings& build_settings() {
  // Initialised once even when threads race here, so later environment changes go unnoticed.
  static const BuildSettings settings = make();
  return settings;
}

}  // namespace orvane::updater
