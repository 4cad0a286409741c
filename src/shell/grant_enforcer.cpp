/*
 * Decides whether a command is granted and whether a path or address falls within its scope. A
 * path check resolves the base directory of each pattern, cuts the rest of the path into names and
 * matches them against the pattern's segments. The answer is the folder that admitted the path,
 * which callers can use as the root for opening it. The table and directories stay as constructed
 * and are read without a lock; only the lists of picked paths grow during the run, and a mutex
 * guards them.
 */
#include "shell/grant_enforcer.h"

#include <algorithm>

#include "shell/canonical_path.h"
#include "shell/file_operations.h"

namespace orvane::shell {
namespace {

// Empty pieces are dropped, so "a//b/" gives "a" and "b", and each name returned has at least one
// character.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Folds ASCII letters only, independent of the locale; the bytes of other UTF-8 characters pass
// unchanged.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One name against one pattern segment, "*" standing for any run of characters.
bool name_matches(const std::string& name, const std::string& pattern, bool ignore_case) {
  // On a mismatch the latest star takes one more character and matching resumes after it. For
  // "abcbd" against "a*bd", the star first takes nothing, "b" matches but "d" meets "c", so it
  // grows to "bc" and the rest fits. Going back to the latest star is enough, since widening an
  // earlier one could not help.
  std::size_t n = 0, p = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == name[n] || (ignore_case && folded(pattern[p]) == folded(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool segments_match(const std::vector<std::string>& names, std::size_t n, const std::vector<std::string>& pattern,
                    std::size_t p, bool ignore_case) {
  if (p == pattern.size()) return n == names.size();
  if (pattern[p] == "**") {
    for (std::size_t take = 1; n + take <= names.size(); ++take) {
      if (segments_match(names, n + take, pattern, p + 1, ignore_case)) return true;
    }
    return false;
  }
  return n < names.size() && name_matches(names[n], pattern[p], ignore_case) &&
         segments_match(names, n + 1, pattern, p + 1, ignore_case);
}

bool is_below_or_at(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  // The added slash keeps "/a/bc" from counting as below "/a/b". The root already ends in one, and
  // a second would match nothing.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool path_matches(const std::string& path, const std::string& base, const std::string& below, bool ignore_case,
                  bool no_hidden_folders) {
  if (below.empty()) return path == base;
  const std::string prefix = base == "/" ? base : base + "/";
  // With a non-empty pattern the base itself never matches, only something below it.
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
  const std::vector<std::string> names = split(path.substr(prefix.size()));
  // The last name is exempt: "x/.env" may match, while ".git/config" may not. Requiring two names
  // also keeps the range valid.
  if (no_hidden_folders && names.size() > 1 &&
      std::any_of(names.begin(), names.end() - 1, [](const std::string& name) { return name.front() == '.'; })) {
    return false;
  }
  return segments_match(names, 0, split(below), 0, ignore_case);
}

GrantEnforcer::GrantEnforcer(config::GrantTable table, AppDirectories directories)
    : table_(std::move(table)), directories_(std::move(directories)) {}

bool GrantEnforcer::grants(const std::string& command) const {
  return std::find(table_.commands.begin(), table_.commands.end(), command) != table_.commands.end();
}

// A new kind of base directory needs a case here, because the pointer is dereferenced after the
// switch.
std::string GrantEnforcer::base_directory(config::BaseDirectory base) const {
  using B = config::BaseDirectory;
  const std::string* raw = nullptr;
  switch (base) {
    case B::app_config: raw = &directories_.config; break;
    case B::app_data: raw = &directories_.data; break;
    case B::app_local_data: raw = &directories_.local_data; break;
    case B::app_cache: raw = &directories_.cache; break;
    case B::app_log: raw = &directories_.log; break;
    case B::home: raw = &directories_.home; break;
    case B::resource: raw = &directories_.resource; break;
  }
  // Resolved on every check: a directory made or linked later must still compare equal.
  const CanonicalPath resolved = canonicalize_path(*raw, directories_.home, "/");
  // A base that cannot be resolved matches nothing.
  return resolved.path.value_or(std::string("\0", 1));
}

// The map keeps its entries in place as others are added, so a returned reference stays valid as
// long as this object lives.
const std::string& GrantEnforcer::Bases::of(config::BaseDirectory base) {
  auto found = resolved_.find(base);
  if (found == resolved_.end()) found = resolved_.emplace(base, grants_.base_directory(base)).first;
  return found->second;
}

// Patterns are tried in table order and the first match decides which base is returned.
std::optional<std::string> GrantEnforcer::matching_base(const std::vector<config::PathPattern>& patterns,
                                                        const std::string& path, Bases& bases) const {
  for (const auto& pattern : patterns) {
    const std::string& base = bases.of(pattern.base);
    if (path_matches(path, base, pattern.below, pattern.ignore_case, pattern.no_hidden_folders)) return base;
  }
  return std::nullopt;
}

std::optional<std::string> GrantEnforcer::file_system_root(const std::string& command, const std::string& path) const {
  // A single check gets its own set of bases, so nothing resolved earlier is reused.
  Bases bases(*this);
  return file_system_root(command, path, bases);
}

std::optional<std::string> GrantEnforcer::file_system_root(const std::string& command, const std::string& path,
                                                           Bases& bases) const {
  // Denials come first and override everything below, including paths the operator picked.
  if (matching_base(table_.file_system.deny, path, bases)) return std::nullopt;
  if (auto base = matching_base(table_.file_system.allow, path, bases)) return base;
  // These patterns add to the general ones for this command alone; failing to match them still
  // leaves the picked paths to try.
  if (auto own = table_.file_system_command_allow.find(command); own != table_.file_system_command_allow.end()) {
    if (auto base = matching_base(own->second, path, bases)) return base;
  }
  // The lock is taken only now because the table checks above do not touch the picked lists.
  std::lock_guard lock(picked_mutex_);
  if (std::find(picked_files_.begin(), picked_files_.end(), path) != picked_files_.end()) {
    // A picked file is compared as an exact path, and its folder is returned only as the root for
    // opening it; neighbouring files are not admitted by this.
    return parent_folder(path);
  }
  const auto& writes = table_.file_system_writes;
  // The position matters: a write command has already had its chance with picked files, but stops
  // before picked folders.
  if (std::find(writes.begin(), writes.end(), command) != writes.end()) return std::nullopt;
  for (const auto& folder : picked_folders_) {
    if (is_below_or_at(path, folder)) return folder;
  }
  return std::nullopt;
}

bool GrantEnforcer::opener_admits_url(const std::string& url) const {
  // The scheme is compared without regard to case, as addresses define it.
  const std::size_t colon = url.find(':');
  // An address needs a non-empty scheme, so "://x" and plain text without a colon are refused.
  if (colon == std::string::npos || colon == 0) return false;
  std::string normalised = url;
  std::transform(normalised.begin(), normalised.begin() + static_cast<std::ptrdiff_t>(colon), normalised.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& pattern : table_.opener_urls) {
    // Only the text before the first star counts, as a prefix, and the address must be longer than
    // it: under "mailto:*", "mailto:" alone is refused and "mailto:a" passes. A pattern without a
    // star is a prefix too.
    const std::string head = pattern.substr(0, pattern.find('*'));
    if (normalised.size() > head.size() && normalised.compare(0, head.size(), head) == 0) return true;
  }
  return false;
}

// Consults the opener's own patterns only; file-system denials and picked paths play no part.
bool GrantEnforcer::opener_admits_path(const std::string& path) const {
  Bases bases(*this);
  return matching_base(table_.opener_paths, path, bases).has_value();
}

void GrantEnforcer::allow_picked(const std::string& path, bool folder) {
  // Checks on other threads may be searching these lists, and growing a vector can move its
  // elements.
  std::lock_guard lock(picked_mutex_);
  (folder ? picked_folders_ : picked_files_).push_back(path);
}

}  // namespace orvane::shell
