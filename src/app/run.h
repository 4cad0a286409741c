#pragma once
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace orvane::app {

/// The start-up sequence; hands the main thread to the event loop and never returns.
[[noreturn]] void run(std::vector<std::string> arguments);

/// The set-up step, once the window "main" exists: the updater and its empty slot.
std::optional<std::string> setup_hook(shell::Application& app);

}  // namespace orvane::app
