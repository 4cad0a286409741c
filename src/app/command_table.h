#pragma once
// The program's five commands on the bridge: exact, case-sensitive names, no aliases.
#include "shell/shell.h"

namespace orvane::app {

/// Takes a call of one of the five commands and answers it (synchronous ones) or starts
/// the task that will (asynchronous ones); false for any other name. Main thread.
bool dispatch_command(shell::Application& app, shell::Call& call);

}  // namespace orvane::app
