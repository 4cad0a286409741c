#pragma once
// The desktop's parts of the facilities on GTK 3: native file choosers, message boxes,
// GIO's default-program launch, the freedesktop file manager over D-Bus (falling back to
// opening the containing folder) and the window queries.
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/desktop_services.h"

namespace orvane::shell::gtk {

class GtkDesktop final : public DesktopServices {
 public:
  /// `window_of` finds a window by its label; `labels` lists the windows. Main thread.
  GtkDesktop(std::function<GtkWindow*(const std::string&)> window_of, std::function<std::vector<std::string>()> labels,
             std::string main_label);

  void file_dialog(const FileDialogRequest& request, FileDialogDone done) override;
  void message_dialog(const std::string& title, const std::string& message, const std::string& kind,
                      Done done) override;
  void open_uri(const std::string& uri, Done done) override;
  void reveal(const std::string& path, Done done) override;
  std::optional<CommandResult> window_command(const std::string& label, const std::string& command) override;

 private:
  std::function<GtkWindow*(const std::string&)> window_of_;
  std::function<std::vector<std::string>()> labels_;
  std::string main_label_;
};

}  // namespace orvane::shell::gtk
