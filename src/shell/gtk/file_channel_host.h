#pragma once
// The program's side of the file channel: the web process extension asks for whole-file
// reads and writes, the facilities check and open each file, and the answer hands the
// open descriptors over. The messages are those of shell/file_channel_protocol.h.
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class WebContext;

/// Answers the file channel's messages from the web process of `view` through the
/// delegate of `host`, which outlives the view. Main thread.
void connect_file_channel(WebKitWebView* view, WebContext& host);

}  // namespace orvane::shell::gtk
