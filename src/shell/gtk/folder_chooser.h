#pragma once
// The page's folder input. The web view's own chooser offers a folder input
// ("webkitdirectory") as a pick of files; the page's only input that takes many files and
// names no type is the library's folder import, so that one gets the system's folder
// chooser, and the folder's files, at any depth, as the pick. Every other input keeps the
// web view's chooser.
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

/// Answers the folder input of the page in `view` with a folder chooser. Main thread.
void connect_folder_chooser(WebKitWebView* view);

}  // namespace orvane::shell::gtk
