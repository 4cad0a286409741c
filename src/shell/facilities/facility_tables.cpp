// Every facility the shell serves, and the grants that deliberately have no handler.
#include <algorithm>
#include <set>

#include "shell/facilities/facility.h"

namespace orvane::shell::facility {
namespace {

const std::vector<const Table*>& all_tables() {
  static const std::vector<const Table*> tables = {&app_table(),       &audio_output_table(), &dialog_table(),
                                                    &event_table(),     &file_system_table(),  &opener_table(),
                                                    &path_table(),      &window_table()};
  return tables;
}

void add(std::set<std::string>& names, const std::string& facility, std::initializer_list<const char*> commands) {
  for (const char* command : commands) names.insert(facility + ":" + command);
}

// The grant table gives the page the framework's default permission sets, which name
// commands the framework's own scripts may call. The program's page never calls these, so
// the shell carries none of them out: each answers that it is not found (a file-system
// write outside its scope is refused first, like every other write).
const std::set<std::string>& grants_without_handler() {
  static const std::set<std::string> names = [] {
    std::set<std::string> n;
    add(n, "app", {"register_listener", "remove_listener"});
    add(n, "event", {"emit", "emit_to"});
    add(n, "fs", {"copy_file", "create", "stat", "lstat", "fstat", "truncate", "ftruncate", "open", "read",
                  "read_text_file_lines", "read_text_file_lines_next", "remove", "rename", "seek", "watch", "unwatch",
                  "write"});
    add(n, "path", {"dirname", "extname", "is_absolute", "normalize", "resolve"});
    // Window queries of other systems: the desktop here has no answer to them.
    add(n, "window", {"monitor_from_point", "activity_name", "scene_identifier"});
    // Facilities the program does not use at all.
    add(n, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
    add(n, "menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                    "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
                    "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
                    "is_checked", "set_checked", "set_icon"});
    add(n, "resources", {"close"});
    add(n, "tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                    "set_title", "set_tooltip", "set_menu", "set_visible", "set_show_menu_on_left_click",
                    "set_temp_dir_path"});
    add(n, "webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
    return n;
  }();
  return names;
}

}  // namespace

const Table* find_table(std::string_view name) {
  for (const Table* table : all_tables()) {
    if (table->name == name) return table;
  }
  return nullptr;
}

std::vector<std::string> table_mismatches(const config::GrantTable& grant_table) {
  const std::set<std::string> granted(grant_table.commands.begin(), grant_table.commands.end());
  std::set<std::string> handled;
  std::vector<std::string> wrong;
  for (const Table* table : all_tables()) {
    for (const auto& [command, handler] : table->handlers) {
      handled.insert(command);
      if (facility_of(command) != table->name) wrong.push_back(command + " is in the table of " + table->name);
      if (!granted.count(command)) wrong.push_back(command + " has a handler but is not granted");
    }
  }
  for (const std::string& command : granted) {
    const bool listed = grants_without_handler().count(command) > 0;
    if (!handled.count(command) && !listed) wrong.push_back(command + " is granted but has no handler");
  }
  for (const std::string& command : grants_without_handler()) {
    if (!granted.count(command)) wrong.push_back(command + " is listed as a grant without a handler but is not granted");
    if (handled.count(command)) wrong.push_back(command + " is listed as a grant without a handler but has one");
  }
  return wrong;
}

}  // namespace orvane::shell::facility
