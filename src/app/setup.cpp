#include "app/run.h"
#include "updater/update_commands.h"

namespace orvane::app {

std::optional<std::string> setup_hook(shell::Application& app) {
  // Without update settings the facility is prepared all the same; the commands then
  // answer that updates are not configured.
  (void)updater::updater_settings();
  app.state().manage(updater::PendingUpdate{});
  return std::nullopt;
}

}  // namespace orvane::app
