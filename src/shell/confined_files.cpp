#include "shell/confined_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::shell {
namespace {

constexpr std::uint64_t kResolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

int openat2_call(int dir, const char* path, int flags, std::uint64_t resolve) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags) | O_CLOEXEC;
  how.resolve = resolve;
  while (true) {
    const long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) return static_cast<int>(fd);
  }
}

FileError moved_under_us(const char* what, const std::string& path) {
  return "forbidden: cannot " + std::string(what) + " " + path +
         ": the path changed after it was checked (a link stands in it now)";
}

mode_t new_file_mode() {
  // The mode a plain create would give: 0666 less the process's umask.
  static const mode_t mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::string random_suffix() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (auto& b : bytes) b = static_cast<unsigned char>(::random());
  }
  std::string out;
  for (unsigned char b : bytes) out += letters[b % (sizeof letters - 1)];
  return out;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

FileError open_beneath(const std::string& root, const std::string& path, int flags, const char* what, UniqueFd& out) {
  std::string relative;
  if (path != root) {
    const std::string prefix = root == "/" ? root : root + "/";
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) {
      return "forbidden: cannot " + std::string(what) + " " + path + ": it is not below " + root;
    }
    relative = path.substr(prefix.size());
  } else {
    relative = ".";
  }
  // The root is canonical too: no link may stand anywhere in it either.
  UniqueFd base(openat2_call(AT_FDCWD, root.c_str(), O_PATH | O_DIRECTORY, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS));
  if (!base) {
    if (errno == ELOOP) return moved_under_us(what, path);
    return file_error(errno, what, path);
  }
  UniqueFd fd(openat2_call(base.get(), relative.c_str(), flags | O_NOFOLLOW, kResolve));
  if (!fd) {
    const int error = errno;
    if (error == ELOOP || error == EXDEV) return moved_under_us(what, path);
    // A folder asked for without following links reports a link in its place as no folder.
    struct stat info;
    if (error == ENOTDIR && ::fstatat(base.get(), relative.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      return moved_under_us(what, path);
    }
    return file_error(error, what, path);
  }
  out = std::move(fd);
  return {};
}

FileError open_for_reading(const std::string& root, const std::string& path, UniqueFd& out) {
  // Without blocking: a pipe or device must be refused, not waited on.
  UniqueFd fd;
  if (FileError error = open_beneath(root, path, O_RDONLY | O_NONBLOCK | O_NOCTTY, "read", fd); !error.empty()) {
    return error;
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return file_error(errno, "read", path);
  if (S_ISDIR(info.st_mode)) return file_error(EISDIR, "read", path);
  if (!S_ISREG(info.st_mode)) return "not_a_file: cannot read " + path + ": it is not a plain file";
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  out = std::move(fd);
  return {};
}

FileError PendingWrite::start(const std::string& root, const std::string& path, std::unique_ptr<PendingWrite>& out) {
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (path == root || name.empty()) return file_error(EISDIR, "write", path);
  std::unique_ptr<PendingWrite> write(new PendingWrite());
  write->path_ = path;
  write->name_ = name;
  const std::string folder = parent_folder(path);
  if (FileError error = open_beneath(root, folder, O_RDONLY | O_DIRECTORY, "write", write->folder_); !error.empty()) {
    return error;
  }
  struct stat old;
  const bool replacing = ::fstatat(write->folder_.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replacing && errno != ENOENT) return file_error(errno, "write", path);
  if (replacing && S_ISDIR(old.st_mode)) return file_error(EISDIR, "write", path);
  if (replacing && S_ISLNK(old.st_mode)) return moved_under_us("write", path);
  if (replacing && !S_ISREG(old.st_mode)) return "not_a_file: cannot write " + path + ": it is not a plain file";

  for (int attempt = 0; attempt < 100 && !write->file_; ++attempt) {
    write->temporary_ = "." + name + "." + random_suffix();
    write->file_.reset(::openat(write->folder_.get(), write->temporary_.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!write->file_ && errno != EEXIST) return file_error(errno, "write", path);
  }
  if (!write->file_) return file_error(EEXIST, "write", path);
  write->open_ = true;
  // The new file keeps the old one's permissions, or gets those a plain create would.
  if (::fchmod(write->file_.get(), replacing ? (old.st_mode & 07777) : new_file_mode()) != 0) {
    const int error = errno;
    write->abandon();
    return file_error(error, "write", path);
  }
  out = std::move(write);
  return {};
}

PendingWrite::~PendingWrite() { abandon(); }

void PendingWrite::abandon() {
  if (!open_) return;
  open_ = false;
  ::unlinkat(folder_.get(), temporary_.c_str(), 0);
  file_.reset();
}

FileError PendingWrite::commit(std::uint64_t length) {
  if (!open_) return "io_error: cannot write " + path_ + ": the write was already finished";
  struct stat info;
  if (::fstat(file_.get(), &info) != 0) {
    const int error = errno;
    abandon();
    return file_error(error, "write", path_);
  }
  if (static_cast<std::uint64_t>(info.st_size) != length) {
    abandon();
    return "io_error: cannot write " + path_ + ": " + std::to_string(info.st_size) + " bytes arrived of the " +
           std::to_string(length) + " announced";
  }
  if (::fsync(file_.get()) != 0 || ::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) {
    const int error = errno;
    abandon();
    return file_error(error, "write", path_);
  }
  open_ = false;
  file_.reset();
  // The rename itself must reach the disk too.
  ::fsync(folder_.get());
  return {};
}

}  // namespace orvane::shell
