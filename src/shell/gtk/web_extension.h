#pragma once
// The program's web process extension: where it is found, and what each web process is
// told when it loads it (the page's origin and the mark for its sound server streams).
#include <webkit2/webkit2.h>

#include <string>

namespace orvane::shell::gtk {

/// Lets the web processes of `context` load the extension, from inside their sandbox
/// too: call before the first web process starts. Without the extension the page cannot
/// read or write whole files, and one line says so. Main thread.
void prepare_web_extension(WebKitWebContext* context, std::string page_origin, std::string page_audio_tag);

}  // namespace orvane::shell::gtk
