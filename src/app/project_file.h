#pragma once
// The project file handed over on the command line or by a later launch, held until
// the page takes it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace orvane::app {

/// The slot of the project file that a launch named and the page has not taken yet.
struct PendingOpenFile {
  std::optional<std::string> path;
};

/// True when the text ends in ".ovp" or ".ove", letters in any case.
bool is_project_file(std::string_view text);

/// The first argument after the program's own path that is a project file, unchanged.
std::optional<std::string> find_project_file(const std::vector<std::string>& arguments);

/// The running instance's hand-over callback. Main thread.
void on_second_instance(shell::Application& app, const std::vector<std::string>& arguments,
                        const std::string& working_directory);

/// Takes the held path (a JSON string) or null, leaving the slot empty. Main thread.
shell::CommandResult take_pending_open_file(shell::Slot<PendingOpenFile>& state);

}  // namespace orvane::app
