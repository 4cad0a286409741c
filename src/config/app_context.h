#pragma once
// The program's whole configuration, compiled in and built once at start-up.
#include <string>
#include <vector>

namespace orvane::config {

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page;  // path of the page among the embedded assets
  int width = 0;     // inner size at creation, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool create_at_start = true;
  bool shell_drag_and_drop = false;  // the page handles its own drag and drop
  bool zoom_hotkeys = false;
};

struct UpdaterPluginConfig {
  std::vector<std::string> endpoints;  // none: the update commands pass the address
  std::string pubkey;                  // base64 of a minisign public key; a build setting
  bool require_signed_version = true;
};

struct AppContext {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string authors;
  std::vector<WindowConfig> windows;
  /// The page's origin: scheme and host fixed, since local storage is keyed by them.
  std::string page_scheme;
  std::string page_host;
  /// The command bridge's origin as the page's security policy names it. The bridge
  /// itself is the web view's script message handler: nothing is served there.
  std::string ipc_scheme;
  std::string ipc_host;
  std::string content_security_policy;
  std::string development_content_security_policy;
  UpdaterPluginConfig updater;
  std::vector<std::string> icons;

  std::string page_origin() const { return page_scheme + "://" + page_host; }
  std::string ipc_origin() const { return ipc_scheme + "://" + ipc_host; }
  const WindowConfig* window(const std::string& label) const;
};

/// Builds the configuration. Runs once, on the configuration thread.
AppContext build_app_context();

}  // namespace orvane::config
