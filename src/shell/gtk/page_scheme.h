#pragma once
// The page's own origin: its scheme serves the page and its assets from the files embedded
// in the executable, with the page's security policy.
#include <webkit2/webkit2.h>

#include "config/app_context.h"

namespace orvane::shell::gtk {

/// Registers the page's scheme in `context` as secure and CORS-enabled and serves it; any
/// host but the page's own answers 404. `config` outlives `context`. Main thread, once.
void register_page_scheme(WebKitWebContext* context, const config::AppContext& config);

}  // namespace orvane::shell::gtk
