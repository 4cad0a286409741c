#pragma once
// Work handed to the GTK main loop from any thread.
#include <functional>

namespace orvane::shell::gtk {

/// Runs `task` on the main thread at the loop's next turn. Any thread.
void post_to_main_loop(std::function<void()> task);

/// Runs `task` at once when called on the main thread, else posts it there. Any thread.
void run_on_main_loop(std::function<void()> task);

}  // namespace orvane::shell::gtk
