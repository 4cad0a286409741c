#pragma once
// The facilities' commands as tables: each facility names its commands exactly as they are
// granted ("fs:exists") and gives each a handler. The facility host checks a call against
// the grants, then looks its name up here. Toolkit-free.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "config/grant_table.h"
#include "shell/audio_output.h"
#include "shell/command.h"
#include "shell/desktop_services.h"
#include "shell/grant_enforcer.h"
#include "shell/paths.h"

namespace orvane::shell::facility {

/// A path named by a call, resolved and admitted by its command's scope, or why not.
struct Resolved {
  std::string path;
  std::string root;  // for the file system: the folder of the scope that admitted it
  std::string error;
};

/// What the handlers work with; the facility host owns it. Main thread.
struct Context {
  Context(const config::AppContext& config, const AppDirectories& directories, config::GrantTable table,
          DesktopServices& desktop, std::string working_directory)
      : config(config),
        directories(directories),
        grants(std::move(table), directories),
        desktop(desktop),
        working_directory(std::move(working_directory)) {}

  /// The path under `key` of `args`, resolved as `resolve_path` does; an error when the
  /// argument is missing or not text.
  Resolved resolve_for(const std::string& command, const Json& args, const std::string& key = "path") const;
  /// `given` made canonical against the home folder and the working directory, then matched
  /// against the scope of `command`: the file system's for "fs:" commands, the opener's otherwise.
  Resolved resolve_path(const std::string& command, const std::string& given, GrantEnforcer::Bases& bases) const;

  const config::AppContext& config;
  AppDirectories directories;
  GrantEnforcer grants;
  DesktopServices& desktop;
  std::string working_directory;
  AudioOutput* audio_output = nullptr;  // served only once the host is given one
  std::uint64_t next_listener = 1;
};

/// Answers one call through its responder, exactly once, at once or later (when a dialog
/// closes, when the sound server answers). Main thread.
using Handler = void (*)(Context& context, const Call& call);

/// One facility: its name ("fs"), its commands by exact name with their handlers, and
/// what a granted command without a handler answers (null: that it is not found).
struct Table {
  std::string name;
  std::map<std::string, Handler, std::less<>> handlers;
  Handler unhandled = nullptr;
};

const Table& app_table();
const Table& audio_output_table();
const Table& dialog_table();
const Table& event_table();
const Table& file_system_table();
const Table& opener_table();
const Table& path_table();
const Table& window_table();

/// The facility named `name`, or null when the shell serves none of that name.
const Table* find_table(std::string_view name);

/// What is wrong between the tables and the grants of `table`: a handler for a command that
/// is not granted, a granted command with neither a handler nor a place among the grants
/// that deliberately have none, and such a place that is not granted or has a handler.
/// Empty when they agree. Any thread.
std::vector<std::string> table_mismatches(const config::GrantTable& table);

/// The facility of a command: "fs" for "fs:exists".
std::string facility_of(const std::string& command);

// Helpers of the handlers.

/// The error `text`, made valid UTF-8 so that the reply can be written as JSON.
CommandResult failed(const std::string& text);
/// The bridge's rejection of the argument `key` of `command`.
CommandResult bad_argument(const std::string& command, const std::string& key);
/// The text under `key`, or null when it is missing or not text.
const std::string* string_arg(const Json& args, const std::string& key);
/// The truth value under `key`, or `fallback` when it is missing or not one.
bool bool_arg(const Json& args, const std::string& key, bool fallback = false);
/// Sends `result` as the call's one answer.
inline void answer(const Call& call, CommandResult result) { call.responder->respond(std::move(result)); }
/// Answers null when `error` is empty, else fails with it.
inline void answer_done(const Call& call, const std::string& error) {
  answer(call, error.empty() ? CommandResult::ok(nullptr) : failed(error));
}

}  // namespace orvane::shell::facility
