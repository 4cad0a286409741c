#pragma once
// When the operator closes a window, the page first gets to finish a pending save: the
// shell calls the page's `__orvaneBeforeClose()` and closes the window once its promise
// settles, or after `timeout_ms` at the latest. Nothing is asked of the operator.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

/// Guards `window`'s close requests (its delete-event) with `view`'s page. Main thread.
void install_close_guard(GtkWindow* window, WebKitWebView* view, unsigned timeout_ms);

}  // namespace orvane::shell::gtk
