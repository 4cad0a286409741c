#pragma once
// What the facilities need of the desktop itself: dialogs, launching default programs,
// the file manager and the windows. The GTK backend provides it; tests use a fake.
// Every function is called on the main thread and calls its callback exactly once, on
// the main thread, later or at once.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/command.h"

namespace orvane::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::string default_path;  // a bare file name, a folder, or a full path
  std::vector<FileFilter> filters;
  bool multiple = false;   // open only
  bool directory = false;  // open only: pick folders
};

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  /// `picked` is empty when the operator cancelled; `error` is empty on success.
  using FileDialogDone = std::function<void(std::vector<std::string> picked, std::string error)>;
  /// `error` is empty on success.
  using Done = std::function<void(std::string error)>;

  virtual void file_dialog(const FileDialogRequest& request, FileDialogDone done) = 0;
  /// `kind`: "info", "warning" or "error".
  virtual void message_dialog(const std::string& title, const std::string& message, const std::string& kind,
                              Done done) = 0;
  /// Opens an address (a URI, "file://" included) with the system's default program.
  virtual void open_uri(const std::string& uri, Done done) = 0;
  /// Shows the existing `path` selected in the system file manager.
  virtual void reveal(const std::string& path, Done done) = 0;
  /// Answers a query of the window `label` ("title", "inner_size", ...), or the one
  /// toggle of maximisation. Nothing when there is no such window or query.
  virtual std::optional<CommandResult> window_command(const std::string& label, const std::string& command) = 0;
};

}  // namespace orvane::shell
