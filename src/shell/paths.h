#pragma once
// Per-user directories named by the identifier, after the XDG base-directory rules.
#include <string>

namespace orvane::shell {

struct AppDirectories {
  std::string data;        // application data: log, recent projects, audio cache
  std::string local_data;  // application local data: the web view's own data lives below
  std::string config;
  std::string cache;
  std::string log;
  std::string home;
  std::string resource;    // the folder of resources beside the executable
  std::string web_view_data;   // below local_data; never reachable by the page
  std::string web_view_cache;  // below cache
};

/// Resolves every directory from the environment (HOME, XDG_*_HOME) and the
/// executable's own folder. Nothing is created. Any thread.
AppDirectories resolve_app_directories(const std::string& identifier);

/// The folder that holds the running executable.
std::string executable_directory();

}  // namespace orvane::shell
