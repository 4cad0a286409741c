/*
 * Takes an update through check, download and install, with one shared pending slot carrying the
 * result from step to step. A check stores the release, a download adds its verified bytes and an
 * install takes both out, so a command run too early answers "no_update" or "not_downloaded".
 * Failures of the facility are printed in detail to standard error and folded into a short code
 * for the caller. The context a check runs against is put together beforehand from the build's
 * settings and the program's configuration.
 */
#include "updater/update_commands.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "updater/build_settings.h"

namespace orvane::updater {
namespace {

namespace facility = shell::updater;
using shell::CommandResult;
using shell::Json;

constexpr auto kCheckTimeout = std::chrono::seconds(20);

// Decodes the UTF-8 sequence starting at `at`; answers its code point and length, or a
// length of 0 for a malformed byte.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  // The top bits of the first byte give the length: 0xE2 >> 4 is 0xE, so 3 bytes. A stray
  // continuation byte such as 0x80 fits no case and gives 0.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || at + n > s.size()) return {0, 0};
  // For E3 80 80 the mask 0x7F >> 3 = 0x0F leaves 3, and two shifts by 6 make it 0x3000, a space
  // in the list below.
  char32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
  return {cp, n};
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// True when the text holds something besides Unicode white space.
bool non_blank(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    auto [cp, n] = decode_at(s, at);
    // A malformed byte counts as content. Returning here also keeps a length of 0 from holding the
    // loop in place.
    if (n == 0 || !is_unicode_space(cp)) return true;
    at += n;
  }
  return false;
}

void report(const char* command, const facility::Error& error) {
  std::fprintf(stderr, "orvane: %s: %s\n", command, error.detail.c_str());
}

CommandResult check_for_release(shell::Slot<PendingUpdate>& pending, const UpdateContext& context);
CommandResult download_release(shell::Slot<PendingUpdate>& pending, const shell::Channel& on_progress);

}  // namespace

std::optional<UpdaterSettings> make_updater_settings(std::string base_url, std::string pubkey) {
  if (!non_blank(base_url) || !non_blank(pubkey)) return std::nullopt;
  return UpdaterSettings{std::move(base_url), std::move(pubkey)};
}

std::optional<UpdaterSettings> updater_settings() {
  const auto& build = build_settings();
  return make_updater_settings(build.base_url, build.pubkey);
}

UpdateContext compiled_update_context(const config::AppContext& config) {
  const auto& build = build_settings();
  UpdateContext context;
  context.settings = updater_settings();
  context.facility.pubkey = config.updater.pubkey;
  context.facility.require_signed_version = config.updater.require_signed_version;
  context.facility.package_kind = build.package_kind;
  // Must follow the assignment from the configuration above: the compiled key wins when there are
  // settings, and otherwise the configured one stays.
  if (context.settings) context.facility.pubkey = context.settings->pubkey;
  context.facility.ca_file = build.test_ca_file;
  if (build.test_stall_seconds) context.facility.stall_window = std::chrono::seconds(*build.test_stall_seconds);
  context.current_version = config.version;
  context.executable_path = installed_program_path(build.package_kind);
  return context;
}

std::optional<std::string> installed_program_path(shell::updater::PackageKind kind) {
  // An AppImage runs from its mounted image; the operator's file is the one APPIMAGE names.
  if (kind == facility::PackageKind::appimage) {
    // An unset, empty or relative APPIMAGE falls through to the running executable.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && appimage[0] == '/') return std::string(appimage);
  }
  return facility::executable_path();
}

std::string manifest_address(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url) + "/updates/latest.json";
}

bool portable_marker_present(const std::optional<std::string>& executable) {
  if (!executable) return false;
  const auto slash = executable->rfind('/');
  if (slash == std::string::npos) return false;
  struct stat st;
  // /opt/app/orvane leads to /opt/app/Orvane.portable. Any failure of stat, a dangling link
  // included, counts as no marker.
  return ::stat((executable->substr(0, slash + 1) + "Orvane.portable").c_str(), &st) == 0;
}

std::string fold_error(const facility::Error& error) {
  switch (error.kind) {
    case facility::ErrorKind::signature:
    case facility::ErrorKind::base64:
    case facility::ErrorKind::invalid_text:
    case facility::ErrorKind::signed_version:
      return "invalid_signature";
    case facility::ErrorKind::manifest:
    case facility::ErrorKind::release_not_found:
    case facility::ErrorKind::target_not_found:
      return "invalid_manifest";
    case facility::ErrorKind::http:
    case facility::ErrorKind::download_status:
    case facility::ErrorKind::insecure_transport:
      return "network";
    // Kinds not named above, io among them, end here. An install uses this mapping too, so its
    // failure can also read "download_failed".
    default:
      return "download_failed";
  }
}

CommandResult updates_install_support(const UpdateContext& context) {
  const bool integrated = context.settings && !portable_marker_present(context.executable_path) &&
                          facility::installs_in_place(context.facility.package_kind);
  return CommandResult::ok(integrated ? "integrated" : "manual");
}

CommandResult updates_check(shell::Slot<PendingUpdate>& pending, const UpdateContext& context) {
  // A worker thread lets nothing escape: a failed allocation ends this check alone.
  try {
    return check_for_release(pending, context);
  } catch (const std::bad_alloc&) {
    report("updates_check", {facility::ErrorKind::io, "no memory left"});
    return CommandResult::error("download_failed");
  }
}

CommandResult updates_download(shell::Slot<PendingUpdate>& pending, const shell::Channel& on_progress) {
  try {
    return download_release(pending, on_progress);
  } catch (const std::bad_alloc&) {
    report("updates_download", {facility::ErrorKind::io, "no memory left"});
    return CommandResult::error("download_failed");
  }
}

namespace {

CommandResult check_for_release(shell::Slot<PendingUpdate>& pending, const UpdateContext& context) {
  if (!context.settings) return CommandResult::error("not_configured");
  auto updater = facility::Updater::build(context.facility, {manifest_address(context.settings->base_url)},
                                          kCheckTimeout, context.current_version);
  if (!updater.ok()) {
    report("updates_check", updater.error());
    // Not folded: an endpoint refused for not being https answers "not_configured" here, not
    // "network".
    return CommandResult::error("not_configured");
  }
  auto found = updater.value().check();
  if (!found.ok()) {
    report("updates_check", found.error());
    return CommandResult::error(fold_error(found.error()));
  }
  if (!found.value()) {
    // Finding nothing newer forgets an earlier find and its package. A failed check returns before
    // this and leaves them in the slot.
    pending.with([](PendingUpdate& slot) { slot = PendingUpdate{}; });
    return CommandResult::ok(nullptr);
  }
  const auto& release = found.value()->release;
  if (!release.pub_date) return CommandResult::error("invalid_manifest");
  Json info = Json::object();
  info["version"] = release.version;
  info["notes"] = release.notes ? Json(*release.notes) : Json(nullptr);
  info["releaseDate"] = facility::unix_millis(*release.pub_date);
  pending.with([&](PendingUpdate& slot) {
    // The package already downloaded for this version stays: it is still the one to install.
    const bool same_version = slot.release && slot.release->release.version == release.version;
    // Install gets the release and the package together, so bytes of 1.2.0 go when 1.3.0 is found.
    if (!same_version) slot.package.reset();
    // The reference `release` points into this value, so it must not be read after the move.
    slot.release = std::move(*found.value());
  });
  return CommandResult::ok(std::move(info));
}

CommandResult download_release(shell::Slot<PendingUpdate>& pending, const shell::Channel& on_progress) {
  // A copy, so the long download runs outside the slot and other commands can use it meanwhile.
  auto release = pending.with([](PendingUpdate& slot) { return slot.release; });
  if (!release) return CommandResult::error("no_update");
  std::uint64_t received = 0;
  auto bytes = facility::download(*release, [&](std::size_t length, std::optional<std::uint64_t> total) {
    received += length;
    // Without a total there is no fraction to send, and a total of 0 would become the divisor.
    if (!total || *total == 0) return;
    // 512 of 2048 bytes send 0.25; the cap holds when more arrive than were announced.
    on_progress.send(std::min(static_cast<double>(received) / static_cast<double>(*total), 1.0));
  });
  if (!bytes.ok()) {
    report("updates_download", bytes.error());
    return CommandResult::error(fold_error(bytes.error()));
  }
  pending.with([&](PendingUpdate& slot) {
    // A check or an install may have emptied the slot during the download; the bytes are then
    // dropped rather than kept without a release.
    if (slot.release) slot.package = std::move(bytes.value());
  });
  return CommandResult::ok(nullptr);
}

}  // namespace

CommandResult updates_install(shell::Slot<PendingUpdate>& pending) {
  // Both leave the slot before anything is tested, so after any answer from here the next attempt
  // starts with a new check.
  auto taken = pending.with([](PendingUpdate& slot) { return std::exchange(slot, PendingUpdate{}); });
  if (!taken.release) return CommandResult::error("no_update");
  if (!taken.package) return CommandResult::error("not_downloaded");
  const auto failure = facility::install(*taken.release, *taken.package);
  report("updates_install", failure);
  return CommandResult::error(fold_error(failure));
}

}  // namespace orvane::updater
