#pragma once
// What a window does when its web process ends: once is a fault to get over, and the page
// comes back and reopens the project from its autosave; twice in a minute is a fault that
// would come back at once, so the window shows a plain page that says so instead.
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>

namespace orvane::shell::gtk {

/// The web process of `view` ended for `reason`: reloads `page` marked as restarted, or
/// after a second end within a minute, shows the error page with a button that loads it
/// again. An end the program asked for does neither. `last_end`, the window's record of its
/// previous end, is brought up to date; `label` names the window in the line written to
/// the error stream. Main thread.
void recover_from_web_process_end(WebKitWebView* view, const std::string& label, const std::string& page,
                                  WebKitWebProcessTerminationReason reason,
                                  std::optional<std::chrono::steady_clock::time_point>& last_end);

}  // namespace orvane::shell::gtk
