/*
 * Turns the text of a manifest answer into a Release, or into an error whose kind tells which step
 * failed. The members common to all platforms are read first, then one object is chosen as the
 * source of url and signature: the document itself or an entry under platforms. Members this code
 * does not ask for are ignored.
 */
#include "shell/updater/manifest.h"

#include <nlohmann/json.hpp>

namespace orvane::shell::updater {
namespace {

using Json = nlohmann::json;

Error bad(std::string detail) { return Error{ErrorKind::manifest, std::move(detail)}; }

// An optional text member: absent or null is nothing; another type is a failure.
bool optional_text(const Json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Unlike optional_text, null counts as a failure here; an empty text passes.
bool required_text(const Json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

Outcome<Release> parse_manifest(std::string_view body, const std::vector<std::string>& targets) {
  // The last argument turns exceptions off, so broken text gives a discarded value to test for
  // instead of a throw.
  Json doc = Json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) return Error{ErrorKind::serialization, "the manifest is not JSON"};
  if (!doc.is_object()) return bad("the manifest is not an object");

  Release release;
  if (!required_text(doc, "version", release.version)) return bad("the manifest has no version text");
  auto version = parse_semver(release.version);
  if (!version) return bad("the version is not a semantic version");
  release.parsed_version = *version;
  if (!optional_text(doc, "notes", release.notes)) return bad("notes is not a text");
  std::optional<std::string> pub_date;
  if (!optional_text(doc, "pub_date", pub_date)) return bad("pub_date is not a text");
  if (pub_date) {
    release.pub_date = parse_rfc3339(*pub_date);
    if (!release.pub_date) return Error{ErrorKind::date, "pub_date is not an RFC 3339 date-time"};
  }

  const Json* entry = &doc;
  // Once platforms is present, a url and signature at the top level no longer count, even when no
  // target matches.
  if (auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object()) return bad("platforms is not an object");
    entry = nullptr;
    for (const auto& target : targets) {
      if (auto it = platforms->find(target); it != platforms->end()) {
        // The first match decides: if that entry is malformed, parsing fails and later targets are
        // not tried.
        entry = &*it;
        break;
      }
    }
    if (!entry) return Error{ErrorKind::target_not_found, "no entry for this platform"};
    if (!entry->is_object()) return bad("the platform entry is not an object");
  }
  if (!required_text(*entry, "url", release.url) || !required_text(*entry, "signature", release.signature))
    return bad("the release has no url or signature text");
  return release;
}

}  // namespace orvane::shell::updater
