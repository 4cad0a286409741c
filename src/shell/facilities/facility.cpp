/*
 * Gives the handlers their shared way of reading arguments, wording errors and admitting paths. A
 * path goes through resolve_for, which takes its text from the call, and then resolve_path, which
 * makes it canonical before matching it against a scope. Failure comes back in the error field
 * with an empty path, so callers must test that field first.
 */
#include "shell/facilities/facility.h"

#include "shell/canonical_path.h"
#include "shell/handover_payload.h"

namespace orvane::shell::facility {

CommandResult failed(const std::string& text) { return CommandResult::error(repair_utf8(text)); }

CommandResult bad_argument(const std::string& command, const std::string& key) {
  return failed("invalid args `" + key + "` for command `" + command + "`: missing or not of the expected kind");
}

// The pointer leads into `args` itself, so it holds only while that object lives unchanged.
const std::string* string_arg(const Json& args, const std::string& key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

bool bool_arg(const Json& args, const std::string& key, bool fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// A name without a colon comes back whole, since find then gives npos.
std::string facility_of(const std::string& command) { return command.substr(0, command.find(':')); }

Resolved Context::resolve_for(const std::string& command, const Json& args, const std::string& key) const {
  const std::string* given = string_arg(args, key);
  if (!given) return {{}, {}, "invalid args `" + key + "` for command `" + command + "`: missing or not of the expected kind"};
  GrantEnforcer::Bases bases(grants);
  return resolve_path(command, *given, bases);
}

// The caller supplies `bases`, so one set can serve several paths.
Resolved Context::resolve_path(const std::string& command, const std::string& given, GrantEnforcer::Bases& bases) const {
  CanonicalPath resolved = canonicalize_path(given, directories.home, working_directory);
  if (!resolved.path) return {{}, {}, resolved.error};
  std::string root;
  if (facility_of(command) == "fs") {
    root = grants.file_system_root(command, *resolved.path, bases).value_or("");
  } else if (grants.opener_admits_path(*resolved.path)) {
    root = std::string(1, '/');  // GCC 12 sees a false overlap in assigning the literal here
  }
  // An empty root is the one sign of refusal, which is why an admitted opener path gets "/".
  if (root.empty()) {
    std::string error = "forbidden: " + command + " may not touch " + given;
    if (given != *resolved.path) error += " (" + *resolved.path + ")";
    return {{}, {}, error + ": it is outside the command's scope"};
  }
  return {*resolved.path, root, {}};
}

}  // namespace orvane::shell::facility
