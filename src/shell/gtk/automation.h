#pragma once
// The automation switch: only a program started with --automation lets WebKitWebDriver
// drive it, which is how the desktop tests run the real program.
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class WebContext;

/// Allows automation in `context`: each session learns the program's name and version,
/// and a session that asks for a web view gets the main window's, made on demand. `host`
/// outlives `context`'s signal handlers. Main thread.
void allow_automation(WebKitWebContext* context, WebContext& host);

/// Lets an automation session close the window of `view`; the page may not, so without
/// `automation` the request is refused. Main thread.
void connect_automation_close(WebKitWebView* view, bool automation);

}  // namespace orvane::shell::gtk
