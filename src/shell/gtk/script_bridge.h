#pragma once
// The command bridge in the web view: the page posts JSON calls to the "orvane" script
// message handler and gets each one's answer as the reply to its message.
#include <webkit2/webkit2.h>

#include <string>

namespace orvane::shell::gtk {

class WebContext;

/// A content manager for the web view of the window `label`, holding the bridge: the
/// message handler, whose calls go to `host.receive_call`, and the frozen marker the page's
/// half of the bridge looks for (with `trace` while the start-up benchmark runs). `host`
/// outlives it. Main thread.
WebKitUserContentManager* new_bridge_content_manager(const std::string& label, bool trace, WebContext& host);

}  // namespace orvane::shell::gtk
