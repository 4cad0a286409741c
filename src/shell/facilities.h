#pragma once
// The shell's facilities as the page reaches them: path, file system, dialogs, opener,
// events, window, application information and the audio output device. Every call is checked against the grant
// table first, and every path it names is resolved and matched against its scope
// before anything is read, written or opened. Toolkit-free: the desktop's own parts
// come through DesktopServices.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "config/app_context.h"
#include "shell/audio_output.h"
#include "shell/command.h"
#include "shell/desktop_services.h"
#include "shell/grant_enforcer.h"
#include "shell/paths.h"

namespace orvane::shell {

/// Where a call came from: the window whose web view sent it and the page it shows.
struct CallOrigin {
  std::string window_label;
  std::string page_uri;
};

/// The "file://" address of an absolute path, every byte but the unreserved ones escaped.
std::string file_uri_of(const std::string& path);

class FacilityHost {
 public:
  FacilityHost(const config::AppContext& config, const AppDirectories& directories, config::GrantTable table,
               DesktopServices& desktop, std::string working_directory);
  FacilityHost(const FacilityHost&) = delete;
  FacilityHost& operator=(const FacilityHost&) = delete;

  /// Facility commands are named "<facility>:<command>"; the program's own have no colon.
  static bool is_facility_command(const std::string& name);

  /// A JSON call; answers through its responder, at once or when a dialog closes. Main thread.
  void handle(const Call& call, const CallOrigin& origin);

  /// A call on the binary endpoint (whole files as raw bytes). Main thread.
  BinaryResult handle_binary(const std::string& command, const Json& args, const Bytes& body,
                             const CallOrigin& origin);

  /// Serves the facility registered by the program ("opener", "dialog" or "fs"); the
  /// shell's own (path, event, window, app) are always served. Main thread, before calls.
  void enable(const std::string& facility) { enabled_.insert(facility); }

  /// Serves the "audio_output" facility from `output`, which outlives this host. Main
  /// thread, before calls.
  void serve_audio_output(AudioOutput& output) {
    audio_output_ = &output;
    enabled_.insert("audio_output");
  }

  GrantEnforcer& grants() { return grants_; }

 private:
  struct Resolved {
    std::string path;
    std::string error;
  };
  std::string refusal(const std::string& command, const CallOrigin& origin) const;
  Resolved resolve_for(const std::string& command, const Json& args, const std::string& key = "path") const;
  std::optional<CommandResult> run_path(const std::string& command, const Json& args);
  std::optional<CommandResult> run_file_system(const std::string& command, const Json& args);
  std::optional<CommandResult> run_app(const std::string& command);
  std::optional<CommandResult> run_event(const std::string& command, const Json& args);
  bool run_dialog(const Call& call);
  bool run_opener(const Call& call);
  bool run_audio_output(const Call& call);

  const config::AppContext& config_;
  AppDirectories directories_;
  GrantEnforcer grants_;
  DesktopServices& desktop_;
  std::string working_directory_;
  std::set<std::string> enabled_ = {"path", "event", "window", "app"};
  std::map<std::string, std::set<std::uint64_t>> listeners_;
  std::uint64_t next_listener_ = 1;
  AudioOutput* audio_output_ = nullptr;
};

}  // namespace orvane::shell
