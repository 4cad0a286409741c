#include "updater/update_commands.h"

namespace orvane::updater {

std::optional<UpdaterSettings> updater_settings() { return std::nullopt; }

shell::CommandResult updates_check(shell::Slot<PendingUpdate>& pending) {
  if (!updater_settings()) return shell::CommandResult::error("not_configured");
  pending.with([](PendingUpdate& slot) { slot = PendingUpdate{}; });
  return shell::CommandResult::ok(nullptr);
}

shell::CommandResult updates_download(shell::Slot<PendingUpdate>& pending, const shell::Channel& /*on_progress*/) {
  const bool found = pending.with([](PendingUpdate& slot) { return slot.version.has_value(); });
  return found ? shell::CommandResult::error("download_failed") : shell::CommandResult::error("no_update");
}

shell::CommandResult updates_install(shell::Slot<PendingUpdate>& pending) {
  // Every install empties the slot, whatever the outcome.
  const bool downloaded = pending.with([](PendingUpdate& slot) {
    const bool had = slot.package.has_value();
    slot = PendingUpdate{};
    return had;
  });
  return shell::CommandResult::error(downloaded ? "install_failed" : "no_update");
}

shell::CommandResult updates_install_support() { return shell::CommandResult::ok("manual"); }

}  // namespace orvane::updater
