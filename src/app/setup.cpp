#include "app/run.h"
#include "updater/update_commands.h"

namespace orvane::app {

std::optional<std::string> setup_hook(shell::Application& app) {
  // The facility is prepared with or without update settings; without them the
  // commands answer that updates are not configured.
  app.state().manage(updater::compiled_update_context(app.config()));
  app.state().manage(updater::PendingUpdate{});
  return std::nullopt;
}

}  // namespace orvane::app
