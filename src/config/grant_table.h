#pragma once
// Which facility commands the page may invoke, and on which paths and addresses. Pure
// data, compiled in and final when the program starts; the shell enforces it.
#include <map>
#include <string>
#include <vector>

namespace orvane::config {

/// The base directories that scope patterns start from.
enum class BaseDirectory { app_config, app_data, app_local_data, app_cache, app_log, home, resource };

/// A base directory and a pattern below it, with "/" between names: "" is the directory
/// itself, "*" any one name in it, "**" any depth below it (at least one name). With
/// `ignore_case`, ASCII letters below the base match in either case. With
/// `no_hidden_folders`, no folder below the base on the way may have a name that begins
/// with ".": that is where start-up scripts, autostart entries and keys live.
struct PathPattern {
  BaseDirectory base;
  std::string below;
  bool ignore_case = false;
  bool no_hidden_folders = false;
};

struct PathScope {
  std::vector<PathPattern> allow;
  std::vector<PathPattern> deny;
};

struct GrantTable {
  /// The one window whose own pages are granted anything.
  std::string window;
  /// Every granted command, as "<facility>:<command>".
  std::vector<std::string> commands;
  /// The file-system facility's scope, for every file-system command.
  PathScope file_system;
  /// Paths that single file-system commands may reach besides the facility's scope.
  std::map<std::string, std::vector<PathPattern>> file_system_command_allow;
  /// The file-system commands that create, change or remove what a path names. A folder
  /// the operator picked admits none of them: it was picked to be read.
  std::vector<std::string> file_system_writes;
  /// Address patterns for opening an address: a scheme and "*" for the rest.
  std::vector<std::string> opener_urls;
  /// Paths that may be opened with their default program.
  std::vector<PathPattern> opener_paths;
};

/// Builds the table. Any thread.
GrantTable build_grant_table();

}  // namespace orvane::config
