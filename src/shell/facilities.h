#pragma once
// The shell's facilities as the page reaches them: path, file system, dialogs, opener,
// events, window, application information and the audio output device. Every call is
// checked against the grant table first, then answered by its facility's handler (one
// table per facility, in facilities/), and every path it names is resolved and matched
// against its scope before anything is read, written or opened. Toolkit-free: the
// desktop's own parts come through DesktopServices.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "config/app_context.h"
#include "shell/audio_output.h"
#include "shell/command.h"
#include "shell/confined_files.h"
#include "shell/desktop_services.h"
#include "shell/grant_enforcer.h"
#include "shell/paths.h"

namespace orvane::shell {

namespace facility {
struct Context;
}

/// Where a call came from: the window whose web view sent it and the page it shows.
struct CallOrigin {
  std::string window_label;
  std::string page_uri;
};

/// A whole-file call of the page's document, through the web process extension: the
/// extension holds no policy and moves the bytes; every check and every open is here.
struct FileCall {
  enum class Kind { read, write_begin, write_end };
  Kind kind = Kind::read;
  std::string path;          // read, write_begin: as the page gave it
  std::uint64_t length = 0;  // write_begin: the bytes the page is about to write
  std::uint64_t id = 0;      // write_end: the write that the page has finished
  int failure = 0;           // write_end: the page's own write failed with this errno value
};

struct FileReply {
  std::string error;     // empty on success
  UniqueFd fd;           // read: the file, read-only; write_begin: the temporary file
  std::uint64_t id = 0;  // write_begin: names the write in its write_end
};

/// Takes the one answer of a file call; may be called on any thread.
using FileReplier = std::function<void(FileReply)>;
/// Takes the answers of reads asked for together, in the paths' order; any thread.
using ReadsReplier = std::function<void(std::vector<FileReply>)>;

/// The "file://" address of an absolute path, every byte but the unreserved ones escaped.
std::string file_uri_of(const std::string& path);

class FacilityHost {
 public:
  FacilityHost(const config::AppContext& config, const AppDirectories& directories, config::GrantTable table,
               DesktopServices& desktop, std::string working_directory);
  ~FacilityHost();
  FacilityHost(const FacilityHost&) = delete;
  FacilityHost& operator=(const FacilityHost&) = delete;

  /// Facility commands are named "<facility>:<command>"; the program's own have no colon.
  static bool is_facility_command(const std::string& name);

  /// A JSON call; answers through its responder, at once or when a dialog closes. Main thread.
  void handle(const Call& call, const CallOrigin& origin);

  /// A whole-file read or write of the page: checked exactly as a JSON call of
  /// "fs:read_file" or "fs:write_file", then opened below its scope's root. A write's
  /// temporary file replaces the target only at its write_end, after the announced
  /// length is checked; the flush and rename run on a worker thread, and so does a read.
  /// Main thread.
  void handle_file(const FileCall& call, const CallOrigin& origin, FileReplier reply);

  /// Whole-file reads asked for together: each path checked and opened as a read of its
  /// own, the scopes' folders resolved once for them all; the answers in the paths' order.
  /// Each answer holds a sealed copy of the file, never a descriptor of the file itself,
  /// so the web process cannot reopen it for writing nor change its mode. Copies take
  /// time: a worker thread, never the main one.
  std::vector<FileReply> handle_reads(const std::vector<std::string>& paths, const CallOrigin& origin);

  /// The page of the window `label` went away: its unfinished writes are abandoned and
  /// their temporary files removed. Main thread.
  void abandon_writes(const std::string& label);

  /// Writes begun by the page of `label` and not yet finished. Main thread.
  std::size_t pending_writes(const std::string& label) const;

  /// How many unfinished writes one page may hold at a time.
  static constexpr std::size_t kMaxPendingWrites = 32;

  /// Serves the facility registered by the program ("opener", "dialog" or "fs"); the
  /// shell's own (path, event, window, app) are always served. Main thread, before calls.
  void enable(const std::string& facility) { enabled_.insert(facility); }

  /// Serves the "audio_output" facility from `output`, which outlives this host. Main
  /// thread, before calls.
  void serve_audio_output(AudioOutput& output);

 private:
  struct Pending {
    std::string label;
    std::uint64_t length = 0;
    std::shared_ptr<PendingWrite> write;
  };
  std::string refusal(const std::string& command, const CallOrigin& origin) const;

  std::unique_ptr<facility::Context> context_;
  std::set<std::string> enabled_ = {"path", "event", "window", "app"};
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t next_write_ = 1;
};

}  // namespace orvane::shell
