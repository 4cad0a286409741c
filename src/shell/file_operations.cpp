/*
 * Performs the blocking POSIX file work and turns each failure into a coded text through
 * file_error, with an empty string for success. Whole-file reads and writes go through the
 * confined-file helpers, which take a root folder as well as the path; the other operations open
 * or test the path directly. Writes fill a pending file and take effect only at its commit, while
 * appends go straight into the target. Descriptors are held by owning objects, except those handed
 * to the directory walk, which closes them itself.
 */
#include "shell/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/confined_files.h"

namespace orvane::shell {
namespace {

// Takes ownership of dir_fd on every route: closedir releases it after a walk, and the failure
// branch closes it by hand. Sizes are added to total, so the caller must set it to zero first.
// Each level of nesting keeps one directory open while its children are summed.
FileError sum_below(int dir_fd, const std::string& path, std::uint64_t& total) {
  DIR* dir = ::fdopendir(dir_fd);
  if (!dir) {
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(dir_fd);
    return file_error(error, "list", path);
  }
  FileError result;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info;
    // An entry that cannot be examined, for instance one deleted since it was listed, is left out
    // of the sum instead of failing it. Links are examined as links, so they match neither branch
    // below and add nothing.
    if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode)) {
      total += static_cast<std::uint64_t>(info.st_size);
    } else if (S_ISDIR(info.st_mode)) {
      // Opened relative to the directory already held, and refusing a link, so a folder replaced
      // by a link after the check above is skipped rather than followed.
      const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) continue;
      result = sum_below(child, path + "/" + entry->d_name, total);
      // Leaves the loop instead of returning, so that this level's directory is still closed.
      if (!result.empty()) break;
    }
  }
  ::closedir(dir);
  return result;
}

}  // namespace

// Purely textual: "/a/b" gives "/a", and a closing slash counts as a separator, so "/a/b/" gives
// "/a/b".
std::string parent_folder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The caller must pass errno before another call can change it. Errors without a case keep the
// code io_error; a full disk and an exceeded quota share no_space.
FileError file_error(int error, const std::string& what, const std::string& path) {
  const char* code = "io_error";
  switch (error) {
    case ENOENT: code = "not_found"; break;
    case EACCES:
    case EPERM:
    case EROFS: code = "permission_denied"; break;
    case EISDIR: code = "is_a_directory"; break;
    case ENOTDIR: code = "not_a_directory"; break;
    case EEXIST: code = "already_exists"; break;
    case ENOSPC:
    case EDQUOT: code = "no_space"; break;
    default: break;
  }
  return std::string(code) + ": cannot " + what + " " + path + ": " + std::strerror(error);
}

// A single write may take only part of the data, so the loop moves on by what was accepted: of 10
// bytes, 4 may go first and 6 next. An interrupted call is repeated, and a size of zero succeeds
// without writing.
bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the size reported at opening, then carries on to the real end. If opening fails, out is
// untouched; if a later read fails, it may hold partial or zero-filled data and must not be used.
FileError read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, const std::string& root) {
  UniqueFd fd;
  if (FileError error = open_for_reading(root.empty() ? parent_folder(path) : root, path, fd); !error.empty()) return error;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return file_error(errno, "read", path);
  out.clear();
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::read(fd.get(), out.data() + filled, out.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return file_error(errno, "read", path);
    if (n == 0) break;  // the file shrank meanwhile
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  // A file that grew meanwhile is read to its new end.
  std::uint8_t more[64 * 1024];
  // The condition does not change inside the loop: it only skips this step for a file that came up
  // short. A file reporting size 0 but having content is read entirely here.
  while (filled == static_cast<std::size_t>(info.st_size)) {
    const ssize_t n = ::read(fd.get(), more, sizeof more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return file_error(errno, "read", path);
    if (n == 0) break;
    out.insert(out.end(), more, more + n);
  }
  return {};
}

FileError write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size,
                           const std::string& root) {
  std::unique_ptr<PendingWrite> write;
  if (FileError error = PendingWrite::start(root.empty() ? parent_folder(path) : root, path, write); !error.empty()) {
    return error;
  }
  // Returning here skips the commit, so a partly written file does not replace the target. The
  // error text is built from errno before the pending write is destroyed.
  if (!write_all(write->fd(), data, size)) return file_error(errno, "write", path);
  return write->commit(size);
}

FileError append_to_file(const std::string& path, std::string_view text) {
  // O_NONBLOCK keeps the open from hanging on a pipe that has no reader; the type check below then
  // turns away anything but a plain file.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
  if (fd.get() < 0) return file_error(errno, "append to", path);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return file_error(errno, "append to", path);
  if (!S_ISREG(info.st_mode)) return "not_a_file: cannot append to " + path + ": it is not a plain file";
  if (!write_all(fd.get(), reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
    return file_error(errno, "append to", path);
  }
  return {};
}

// Tries the path itself first and climbs only when a parent is missing. With only "/a" present,
// "/a/b/c" fails, "/a/b" is made by the recursive call, and then "/a/b/c" is tried again.
FileError make_directory(const std::string& path, bool recursive) {
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  const int error = errno;
  struct stat info;
  if (error == EEXIST) {
    // Without recursive, even an existing directory is an error; with it, a plain file of that
    // name still is.
    if (recursive && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return file_error(EEXIST, "make the directory", path);
  }
  if (error != ENOENT || !recursive || path == "/") return file_error(error, "make the directory", path);
  if (FileError parent = make_directory(parent_folder(path), true); !parent.empty()) return parent;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  // Someone else may have made it meanwhile.
  if (errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return file_error(errno, "make the directory", path);
}

FileError path_exists(const std::string& path, bool& exists) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    exists = true;
    return {};
  }
  // A path that runs through a plain file, such as "/a/file/x", also counts as absent, as does a
  // link whose target is gone. Other errors leave exists unset, so callers must check the returned
  // error first.
  if (errno == ENOENT || errno == ENOTDIR) {
    exists = false;
    return {};
  }
  return file_error(errno, "test", path);
}

FileError list_directory(const std::string& path, std::vector<DirectoryEntry>& out) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return file_error(errno, "list", path);
  out.clear();
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    DirectoryEntry item;
    item.name = entry->d_name;
    unsigned char type = entry->d_type;
    // Some file systems do not report entry types, so the type is looked up here. If that fails,
    // or the entry is a socket or device, all three flags stay false.
    if (type == DT_UNKNOWN) {
      struct stat info;
      if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : 0;
      }
    }
    item.is_file = type == DT_REG;
    item.is_directory = type == DT_DIR;
    item.is_symlink = type == DT_LNK;
    out.push_back(std::move(item));
  }
  ::closedir(dir);
  return {};
}

// A link given as the path itself is followed, unlike links met inside the directory.
FileError size_of(const std::string& path, std::uint64_t& out) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return file_error(errno, "size", path);
  out = 0;
  if (!S_ISDIR(info.st_mode)) {
    out = static_cast<std::uint64_t>(info.st_size);
    return {};
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return file_error(errno, "size", path);
  return sum_below(fd, path, out);
}

}  // namespace orvane::shell
