#pragma once
// The release manifest: {version, notes?, pub_date?, platforms: {<target>: {url,
// signature}}}, or url and signature at its top level instead of platforms.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/updater/date_time.h"
#include "shell/updater/error.h"
#include "shell/updater/semver.h"

namespace orvane::shell::updater {

struct Release {
  std::string version;
  SemVer parsed_version;
  std::optional<std::string> notes;
  std::optional<Instant> pub_date;
  std::string url;
  std::string signature;  // base64 of the ".minisig" file
  std::map<std::string, std::string> headers;  // extra request headers of the download
};

/// Reads a manifest answer. `targets` are the platform names looked up in order.
/// Fails with `serialization` when the text is not JSON, `manifest` when it is JSON but
/// not a release, `target_not_found` when no target has an entry, `date` when the
/// publication date is not an RFC 3339 date-time.
Outcome<Release> parse_manifest(std::string_view body, const std::vector<std::string>& targets);

}  // namespace orvane::shell::updater
