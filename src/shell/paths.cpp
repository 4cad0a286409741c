/*
 * Works out the program's directories from the environment, falling back to the user's home, and
 * finds the resource folder from where the executable lies. Only the resource folder depends on
 * what exists on disk.
 */
#include "shell/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace orvane::shell {
namespace {

std::string home_directory() {
  // A relative HOME is passed over for the user database, and the root is the last resort.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// An XDG variable counts only when it holds an absolute path.
std::string xdg_base(const char* variable, const std::string& home, const char* fallback) {
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  return home + "/" + fallback;
}

}  // namespace

std::string executable_directory() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

AppDirectories resolve_app_directories(const std::string& identifier) {
  const std::string home = home_directory();
  AppDirectories dirs;
  dirs.home = home;
  // With XDG_DATA_HOME unset and the home /home/a, this is /home/a/.local/share/ and the
  // identifier.
  dirs.data = xdg_base("XDG_DATA_HOME", home, ".local/share") + "/" + identifier;
  dirs.local_data = dirs.data;
  dirs.config = xdg_base("XDG_CONFIG_HOME", home, ".config") + "/" + identifier;
  dirs.cache = xdg_base("XDG_CACHE_HOME", home, ".cache") + "/" + identifier;
  dirs.log = dirs.data + "/logs";
  dirs.web_view_data = dirs.local_data + "/EBWebView";
  dirs.web_view_cache = dirs.cache + "/EBWebView";
  const std::string beside = executable_directory();
  // An installed package keeps its resources in the shared data directory instead.
  const std::filesystem::path installed = std::filesystem::path(beside).parent_path() / "share" / "orvane";
  std::error_code error;
  // The folder beside the executable wins if it holds the example project, and also when neither
  // place does. For /usr/bin the other candidate is /usr/share/orvane. A failed test counts as not
  // found instead of throwing.
  dirs.resource = std::filesystem::is_directory(std::filesystem::path(beside) / "example-project", error) ||
                          !std::filesystem::is_directory(installed / "example-project", error)
                      ? beside
                      : installed.string();
  return dirs;
}

}  // namespace orvane::shell
