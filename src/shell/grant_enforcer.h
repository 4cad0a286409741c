#pragma once
// The grant table in force: which facility commands the page may invoke and which
// resolved paths and addresses they may touch. Every path given here must already be
// canonical (see canonical_path.h). Toolkit-free.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "config/grant_table.h"
#include "shell/paths.h"

namespace orvane::shell {

/// True when `path` (canonical) matches `below` under the canonical `base`: "" is the
/// base itself, "*" one name of any characters, "**" one or more names; other
/// characters stand for themselves, letter case included unless `ignore_case` (ASCII).
/// With `no_hidden_folders`, a folder below the base whose name begins with "." matches
/// nothing.
bool path_matches(const std::string& path, const std::string& base, const std::string& below,
                  bool ignore_case = false, bool no_hidden_folders = false);

class GrantEnforcer {
 public:
  GrantEnforcer(config::GrantTable table, AppDirectories directories);

  /// The directories behind the bases as checks made together see them: each resolved when
  /// one of the checks first needs it, then shared by the rest. Lives no longer than the
  /// checks of one moment, so a directory made or linked later is seen by later checks.
  class Bases {
   public:
    explicit Bases(const GrantEnforcer& grants) : grants_(grants) {}
    const std::string& of(config::BaseDirectory base);

   private:
    const GrantEnforcer& grants_;
    std::map<config::BaseDirectory, std::string> resolved_;
  };

  const config::GrantTable& table() const { return table_; }

  /// True when the table grants `command` ("<facility>:<name>"). Any thread.
  bool grants(const std::string& command) const;

  /// True when the file-system command may touch the canonical `path`. Any thread.
  bool file_system_admits(const std::string& command, const std::string& path) const {
    return file_system_root(command, path).has_value();
  }

  /// The canonical folder of the scope that admits `path` for the command (the base of
  /// the matching pattern, a picked folder, or a picked file's own folder), below which
  /// the file is then opened; none when the path is refused. Any thread.
  std::optional<std::string> file_system_root(const std::string& command, const std::string& path) const;
  /// The same, with the bases of checks made together. Any thread, each `bases` on one.
  std::optional<std::string> file_system_root(const std::string& command, const std::string& path,
                                              Bases& bases) const;

  /// True when the opener may open the address `url`. Any thread.
  bool opener_admits_url(const std::string& url) const;

  /// True when the opener may open the canonical `path` with its default program. Any thread.
  bool opener_admits_path(const std::string& path) const;

  /// Adds a path the operator picked in a dialog to the file-system scope for the rest
  /// of the run: the file itself, or a folder and everything below it (for reading
  /// only: no command of the table's writes). Any thread.
  void allow_picked(const std::string& path, bool folder);

  /// The directory behind `base`, resolved the same way as the paths it is matched with.
  std::string base_directory(config::BaseDirectory base) const;

 private:
  std::optional<std::string> matching_base(const std::vector<config::PathPattern>& patterns, const std::string& path,
                                           Bases& bases) const;

  config::GrantTable table_;
  AppDirectories directories_;
  mutable std::mutex picked_mutex_;
  std::vector<std::string> picked_files_;
  std::vector<std::string> picked_folders_;
};

}  // namespace orvane::shell
