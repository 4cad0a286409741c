#pragma once
// The native update commands: find a newer release, download and verify its package
// with progress, and install it. Every failure is answered as one short code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "shell/updater/updater.h"

namespace orvane::updater {

/// The native update settings: the product site's base address and the public key.
struct UpdaterSettings {
  std::string base_url;
  std::string pubkey;
};

/// The settings when both texts are non-blank once Unicode white space is trimmed from
/// both ends; the texts themselves stay untrimmed.
std::optional<UpdaterSettings> make_updater_settings(std::string base_url, std::string pubkey);

/// The compiled update settings, or nothing when the build has none.
std::optional<UpdaterSettings> updater_settings();

/// The release found by the last check and, after a download, its verified bytes.
struct PendingUpdate {
  std::optional<shell::updater::FoundRelease> release;
  std::optional<std::vector<std::uint8_t>> package;
};

/// What the commands run against: the settings, the prepared facility's settings, the
/// program's version and the program's file as installed (`installed_program_path`).
struct UpdateContext {
  std::optional<UpdaterSettings> settings;
  shell::updater::UpdaterConfig facility;
  std::string current_version;
  std::optional<std::string> executable_path;
};

/// The program's file as the operator installed it: for an AppImage the file that an
/// absolute APPIMAGE names, otherwise (or without one) the running executable.
std::optional<std::string> installed_program_path(shell::updater::PackageKind kind);

/// The context of this executable: its compiled settings, with the settings' key
/// installed into the facility when they are present.
UpdateContext compiled_update_context(const config::AppContext& config);

/// "/updates/latest.json" under the base address, after its trailing "/" are removed.
std::string manifest_address(std::string_view base_url);

/// Whether "Orvane.portable" exists (anything, links followed) beside the executable.
bool portable_marker_present(const std::optional<std::string>& executable);

/// The code a failure of the facility is answered with.
std::string fold_error(const shell::updater::Error& error);

shell::CommandResult updates_check(shell::Slot<PendingUpdate>& pending, const UpdateContext& context);
shell::CommandResult updates_download(shell::Slot<PendingUpdate>& pending, const shell::Channel& on_progress);
/// On success the process ends and this never returns.
shell::CommandResult updates_install(shell::Slot<PendingUpdate>& pending);
shell::CommandResult updates_install_support(const UpdateContext& context);

}  // namespace orvane::updater
