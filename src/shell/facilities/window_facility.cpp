// The window facility: questions about a window, and the one change the page may make to
// it, the toggle of maximisation. The desktop answers them.
#include "shell/facilities/facility.h"

namespace orvane::shell::facility {
namespace {

// The window named by "label", by default the one the grants are for.
void ask_desktop(Context& context, const Call& call) {
  const std::string* label = string_arg(call.args, "label");
  std::optional<CommandResult> result = context.desktop.window_command(label ? *label : context.grants.table().window,
                                                                       call.name.substr(call.name.find(':') + 1));
  answer(call, result ? std::move(*result) : failed(not_found_message(call.name)));
}

}  // namespace

const Table& window_table() {
  static const Table table = [] {
    Table t{"window", {}, nullptr};
    for (const char* query :
         {"get_all_windows", "available_monitors", "current_monitor", "primary_monitor", "cursor_position",
          "inner_position", "outer_position", "inner_size", "outer_size", "scale_factor", "title", "theme",
          "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
          "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
          "internal_toggle_maximize"}) {
      t.handlers.emplace(std::string("window:") + query, &ask_desktop);
    }
    // A query the desktop does not answer still names a missing window first, as every
    // other query does; then it is not found.
    t.unhandled = &ask_desktop;
    return t;
  }();
  return table;
}

}  // namespace orvane::shell::facility
