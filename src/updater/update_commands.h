#pragma once
// The native update commands. This build carries no update settings, so they answer
// what they answer when updates are not configured and nothing has been found.
#include <optional>
#include <string>

#include "shell/shell.h"

namespace orvane::updater {

/// The native update settings: the product site's base address and the public key.
struct UpdaterSettings {
  std::string base_url;
  std::string pubkey;
};

/// The compiled update settings, or nothing when the build has none.
std::optional<UpdaterSettings> updater_settings();

/// The release found by the last check and, after a download, its verified bytes.
struct PendingUpdate {
  std::optional<std::string> version;
  std::optional<std::string> package;
};

shell::CommandResult updates_check(shell::Slot<PendingUpdate>& pending);
shell::CommandResult updates_download(shell::Slot<PendingUpdate>& pending, const shell::Channel& on_progress);
shell::CommandResult updates_install(shell::Slot<PendingUpdate>& pending);
shell::CommandResult updates_install_support();

}  // namespace orvane::updater
