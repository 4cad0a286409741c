// The path facility: the application's directories by name, and joining and naming paths.
#include <filesystem>
#include <map>
#include <optional>

#include "shell/facilities/facility.h"
#include "shell/handover_payload.h"

namespace orvane::shell::facility {
namespace {

// The match is exact and case-sensitive, so "appconfig" finds nothing. An unknown name gives no
// value rather than a default directory, and resolve_directory turns that into a bad-argument
// answer.
std::optional<config::BaseDirectory> directory_named(const std::string& name) {
  using B = config::BaseDirectory;
  static const std::map<std::string, B> names = {
      {"appConfig", B::app_config}, {"appData", B::app_data}, {"appLocalData", B::app_local_data},
      {"appCache", B::app_cache},   {"appLog", B::app_log},   {"home", B::home},
      {"resource", B::resource}};
  auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

std::string raw_directory(const AppDirectories& dirs, config::BaseDirectory base) {
  using B = config::BaseDirectory;
  switch (base) {
    case B::app_config: return dirs.config;
    case B::app_data: return dirs.data;
    case B::app_local_data: return dirs.local_data;
    case B::app_cache: return dirs.cache;
    case B::app_log: return dirs.log;
    case B::home: return dirs.home;
    case B::resource: return dirs.resource;
  }
  // Reached only for a value outside the named enumerators. A new base directory needs its own
  // case above, or its answer would be an empty string.
  return {};
}

void resolve_directory(Context& context, const Call& call) {
  const std::string* name = string_arg(call.args, "directory");
  // A missing argument and an unknown name both end up as an empty optional, so one check answers
  // both.
  auto base = name ? directory_named(*name) : std::nullopt;
  if (!base) return answer(call, bad_argument(call.name, "directory"));
  answer(call, CommandResult::ok(repair_utf8(raw_directory(context.directories, *base))));
}

void join(Context&, const Call& call) {
  auto it = call.args.find("paths");
  if (it == call.args.end() || !it->is_array() || it->empty()) return answer(call, bad_argument(call.name, "paths"));
  std::filesystem::path joined;
  for (const auto& part : *it) {
    if (!part.is_string()) return answer(call, bad_argument(call.name, "paths"));
    // Appending an absolute part discards what came before it: "a" then "/b" gives "/b", while "a"
    // then "b" gives "a/b".
    joined /= part.get<std::string>();
  }
  // Works on the text alone, without looking at the disk: "a/b/../c" becomes "a/c" even if b is a
  // link. Normalising keeps a closing slash, which the next line drops unless the whole result is
  // "/".
  std::string text = joined.lexically_normal().string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  answer(call, CommandResult::ok(text.empty() ? std::string(".") : text));
}

void basename(Context&, const Call& call) {
  const std::string* path = string_arg(call.args, "path");
  if (!path) return answer(call, bad_argument(call.name, "path"));
  // Closing slashes go first, or the last name would come out empty: "/a/b//" becomes "/a/b", then
  // "b". The length check keeps one slash, so "/" and "//" both answer "/".
  std::string text = *path;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::size_t slash = text.find_last_of('/');
  answer(call, CommandResult::ok(slash == std::string::npos || text == "/" ? text : text.substr(slash + 1)));
}

}  // namespace

const Table& path_table() {
  static const Table table{"path",
                           {{"path:resolve_directory", &resolve_directory},
                            {"path:join", &join},
                            {"path:basename", &basename}}};
  return table;
}

}  // namespace orvane::shell::facility
