#include "config/grant_table.h"

namespace orvane::config {
namespace {

void add(GrantTable& table, const std::string& facility, std::initializer_list<const char*> commands) {
  for (const char* command : commands) table.commands.push_back(facility + ":" + command);
}

}  // namespace

GrantTable build_grant_table() {
  GrantTable t;
  t.window = "main";

  add(t, "app", {"name", "version", "identifier", "framework_version", "bundle_type", "supports_multiple_windows",
                 "register_listener", "remove_listener"});
  add(t, "audio_output", {"list", "select"});
  add(t, "dialog", {"message", "open", "save"});
  add(t, "event", {"emit", "emit_to", "listen", "unlisten"});
  add(t, "fs", {"copy_file", "create", "exists", "stat", "lstat", "fstat", "truncate", "ftruncate", "mkdir", "open",
                "read", "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
                "remove", "rename", "seek", "size", "watch", "unwatch", "write", "write_file", "write_text_file"});
  add(t, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  add(t, "menu", {"new",
                  "append",
                  "prepend",
                  "insert",
                  "remove",
                  "remove_at",
                  "items",
                  "get",
                  "popup",
                  "create_default",
                  "set_as_app_menu",
                  "set_as_window_menu",
                  "text",
                  "set_text",
                  "is_enabled",
                  "set_enabled",
                  "set_accelerator",
                  "set_as_windows_menu_for_nsapp",
                  "set_as_help_menu_for_nsapp",
                  "is_checked",
                  "set_checked",
                  "set_icon"});
  add(t, "opener", {"open_url", "open_path", "reveal_item_in_dir"});
  add(t, "path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});
  add(t, "resources", {"close"});
  add(t, "tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                  "set_title", "set_tooltip", "set_menu", "set_visible", "set_show_menu_on_left_click",
                  "set_temp_dir_path"});
  add(t, "webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  // Queries only, and the one toggle of maximisation: nothing else may change the window.
  add(t, "window", {"get_all_windows", "available_monitors", "current_monitor", "primary_monitor",
                    "monitor_from_point", "cursor_position", "inner_position", "outer_position", "inner_size",
                    "outer_size", "scale_factor", "title", "theme", "is_always_on_top", "is_closable", "is_decorated",
                    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                    "is_minimized", "is_resizable", "is_visible", "activity_name", "scene_identifier",
                    "internal_toggle_maximize"});

  using B = BaseDirectory;
  for (B base : {B::app_config, B::app_data, B::app_local_data, B::app_cache, B::app_log}) {
    t.file_system.allow.push_back({base, ""});
    t.file_system.allow.push_back({base, "**"});
  }
  // The web view's own data. Its cache sits below the cache directory here, so that
  // folder is denied as well; the folders themselves too, since removing or renaming
  // one would wipe the page's stored preferences.
  t.file_system.deny = {{B::app_local_data, "EBWebView"},
                        {B::app_local_data, "EBWebView/**"},
                        {B::app_cache, "EBWebView"},
                        {B::app_cache, "EBWebView/**"}};

  // Below the home folder the page reads and writes project files only, and none in a
  // hidden folder: never a start-up script, an autostart entry, a key or another of the
  // operator's files. What the operator picks in a dialog is added for the run.
  const std::vector<PathPattern> project_files_below_home = {{B::home, "*.ovp", true, true},
                                                             {B::home, "**/*.ovp", true, true},
                                                             {B::home, "*.ove", true, true},
                                                             {B::home, "**/*.ove", true, true}};
  t.file_system_command_allow["fs:read_file"] = project_files_below_home;
  t.file_system_command_allow["fs:read_file"].push_back({B::resource, "**"});
  // The recent list asks whether each of its projects is still there.
  t.file_system_command_allow["fs:exists"] = {{B::home, "**"}};
  t.file_system_command_allow["fs:write_file"] = project_files_below_home;
  t.file_system_command_allow["fs:open"] = project_files_below_home;
  t.file_system_command_allow["fs:write"] = project_files_below_home;
  t.file_system_writes = {"fs:copy_file", "fs:create", "fs:truncate", "fs:ftruncate", "fs:mkdir", "fs:open",
                          "fs:remove",    "fs:rename", "fs:write",    "fs:write_file", "fs:write_text_file"};

  t.opener_urls = {"mailto:*", "tel:*", "http://*", "https://*"};
  t.opener_paths = {{B::app_data, "**"}};
  return t;
}

}  // namespace orvane::config
