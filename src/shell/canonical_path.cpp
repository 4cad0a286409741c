/*
 * Turns a path into an absolute one without links, "." or "..", by walking it name by name. Names
 * wait in a queue while `parts` holds the resolved prefix; a link puts its target's names back at
 * the front of the queue. Names that do not exist are kept as written, so a file yet to be created
 * still gets a path.
 */
#include "shell/canonical_path.h"

#include "shell/handover_payload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace orvane::shell {
namespace {

constexpr int kMaxLinkFollows = 40;  // the kernel's own limit

// Empty names are dropped, so "/a//b/" gives "a" and "b". Inserting at the front keeps their
// order, ahead of what is still queued.
void push_components(std::deque<std::string>& queue, std::string_view path, bool at_front) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (at_front) {
    queue.insert(queue.begin(), parts.begin(), parts.end());
  } else {
    queue.insert(queue.end(), parts.begin(), parts.end());
  }
}

std::string joined(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  return out;
}

}  // namespace

CanonicalPath canonicalize_path(std::string_view input, const std::string& home, const std::string& working_directory) {
  if (input.empty()) return {std::nullopt, "invalid_path: the path is empty"};
  if (input.find('\0') != std::string_view::npos) return {std::nullopt, "invalid_path: the path holds a NUL byte"};
  if (!is_valid_utf8(input)) return {std::nullopt, "invalid_path: the path is not UTF-8 text"};

  std::deque<std::string> queue;
  // Only a bare "~" or a leading "~/" means the home folder; "~name" counts as a relative path.
  if (input == "~" || input.substr(0, 2) == "~/") {
    push_components(queue, home, false);
    push_components(queue, input.substr(1), false);
  } else if (input.front() == '/') {
    push_components(queue, input, false);
  } else {
    push_components(queue, working_directory, false);
    push_components(queue, input, false);
  }

  std::vector<std::string> parts;
  // Set once a part is missing or is no folder: nothing below it exists, nor can be a link.
  bool missing = false;
  int follows = 0;
  while (!queue.empty()) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // The kernel cannot climb out of a name that is no folder, and neither do we: taken
      // by text, "missing/.." would let a name that exists nowhere steer the path.
      if (missing) {
        return {std::nullopt, "invalid_path: cannot resolve " + std::string(input) + ": " + joined(parts) +
                                  " is no folder that exists, so \"..\" after it leads nowhere"};
      }
      // `parts` is already resolved, so its parent is the real parent.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(name));
    if (missing) continue;
    const std::string here = joined(parts);
    struct stat info;
    if (::lstat(here.c_str(), &info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        missing = true;
        continue;
      }
      return {std::nullopt, "invalid_path: cannot resolve " + here + ": " + std::strerror(errno)};
    }
    if (!S_ISLNK(info.st_mode)) {
      // A plain file may end the path, but a ".." after it is refused just as after a missing
      // name.
      if (!S_ISDIR(info.st_mode)) missing = true;
      continue;
    }
    // Ends link cycles: the 40th link is still followed, the 41st fails.
    if (++follows > kMaxLinkFollows) return {std::nullopt, "invalid_path: too many symbolic links in " + here};
    // Some links, such as those in /proc, report size 0, hence the 255. The extra byte reveals
    // truncation: readlink cuts silently, so a completely filled buffer is treated as a failure.
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(here.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      return {std::nullopt, "invalid_path: cannot read the link " + here};
    }
    target.resize(static_cast<std::size_t>(length));
    // A relative target starts from the folder that holds the link, so the link's own name goes
    // first. With /a/l pointing to "../b", the path /a/l/c leaves "a" in `parts` and "..", "b",
    // "c" queued, which ends as /b/c. An absolute target restarts from the root.
    parts.pop_back();
    if (!target.empty() && target.front() == '/') parts.clear();
    push_components(queue, target, true);
  }
  return {joined(parts), {}};
}

}  // namespace orvane::shell
