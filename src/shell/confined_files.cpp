#include "shell/confined_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace orvane::shell {
namespace {

constexpr std::size_t kNameLimit = 255;  // bytes in one file name
constexpr std::string_view kTemporaryEnd = ".orvane-tmp";
constexpr std::size_t kSuffixLength = 6;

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

bool is_suffix_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

struct Candidate {
  std::string name;
  dev_t device;
  ino_t inode;
};

// A process's command name, as /proc gives it (every build of the program has the same one).
std::string command_name(const std::string& proc_entry) {
  UniqueFd fd(::open((proc_entry + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  char buffer[64];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Every file a process of the program holds open among the candidates, found through /proc.
std::set<std::pair<dev_t, ino_t>> held_open(const std::vector<Candidate>& candidates) {
  std::set<std::pair<dev_t, ino_t>> wanted;
  for (const Candidate& c : candidates) wanted.emplace(c.device, c.inode);
  std::set<std::pair<dev_t, ino_t>> held;
  DIR* processes = ::opendir("/proc");
  if (!processes) {
    // Nothing can be told apart: every candidate counts as open.
    return wanted;
  }
  const std::string program = command_name("/proc/self");
  while (dirent* process = ::readdir(processes)) {
    if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
    const std::string entry_path = std::string("/proc/") + process->d_name;
    // Only the program writes its temporary files; other processes' descriptors are not looked at.
    if (command_name(entry_path) != program) continue;
    const std::string fds = entry_path + "/fd";
    DIR* open_files = ::opendir(fds.c_str());
    if (!open_files) continue;
    while (dirent* entry = ::readdir(open_files)) {
      if (entry->d_name[0] == '.') continue;
      struct stat info;
      // Follows the descriptor's link to the open file itself.
      if (::fstatat(::dirfd(open_files), entry->d_name, &info, 0) != 0) continue;
      if (wanted.count({info.st_dev, info.st_ino})) held.emplace(info.st_dev, info.st_ino);
    }
    ::closedir(open_files);
  }
  ::closedir(processes);
  return held;
}

}  // namespace

std::string temporary_name_for(std::string_view name, std::string_view suffix) {
  const std::size_t room = kNameLimit - 2 - suffix.size() - kTemporaryEnd.size();
  std::size_t keep = std::min(name.size(), room);
  // Never half a character: step back over UTF-8 continuation bytes.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  std::string out = ".";
  out.append(name.substr(0, keep)).append(".").append(suffix).append(kTemporaryEnd);
  return out;
}

bool is_temporary_name(std::string_view name) {
  const std::size_t tail = 1 + kSuffixLength + kTemporaryEnd.size();
  if (name.size() < 1 + tail || name[0] != '.') return false;
  if (name.substr(name.size() - kTemporaryEnd.size()) != kTemporaryEnd) return false;
  const std::string_view suffix = name.substr(name.size() - kTemporaryEnd.size() - kSuffixLength, kSuffixLength);
  for (char c : suffix) {
    if (!is_suffix_letter(c)) return false;
  }
  return name[name.size() - tail] == '.';
}

std::size_t remove_stale_temporaries(int folder_fd) {
  const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return 0;
  DIR* dir = ::fdopendir(listing_fd);
  if (!dir) {
    ::close(listing_fd);
    return 0;
  }
  std::vector<Candidate> candidates;
  while (dirent* entry = ::readdir(dir)) {
    if (!is_temporary_name(entry->d_name)) continue;
    struct stat info;
    if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    candidates.push_back({entry->d_name, info.st_dev, info.st_ino});
  }
  ::closedir(dir);
  if (candidates.empty()) return 0;
  // A write under way, in this run or another, holds its temporary file open to the end.
  const auto held = held_open(candidates);
  std::size_t removed = 0;
  for (const Candidate& c : candidates) {
    if (held.count({c.device, c.inode})) continue;
    struct stat info;
    if (::fstatat(folder_fd, c.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_ino != c.inode) continue;
    if (::unlinkat(folder_fd, c.name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

void remove_stale_temporaries_once(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!swept.insert(folder).second) return;
  }
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) remove_stale_temporaries(fd.get());
}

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
  // A project folder opened for the first time this run loses what killed writes left in it.
  remove_stale_temporaries_once(parent_folder(path));
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return file_error(errno, "read", path);
  if (S_ISDIR(info.st_mode)) return file_error(EISDIR, "read", path);
  if (!S_ISREG(info.st_mode)) return "not_a_file: cannot read " + path + ": it is not a plain file";
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  out = std::move(fd);
  return {};
}

FileError sealed_copy(int source, const std::string& path, UniqueFd& out) {
  struct stat info;
  if (::fstat(source, &info) != 0) return file_error(errno, "read", path);
  UniqueFd copy(::memfd_create("orvane-read", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy) return file_error(errno, "read", path);
  // The size the file had when it was opened; one that shrinks meanwhile gives what was there.
  const auto size = static_cast<std::uint64_t>(info.st_size);
  off_t from = 0;
  for (std::uint64_t done = 0; done < size;) {
    const ssize_t n = ::sendfile(copy.get(), source, &from, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return file_error(errno, "read", path);
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0 ||
      ::lseek(copy.get(), 0, SEEK_SET) != 0) {
    return file_error(errno, "read", path);
  }
  out = std::move(copy);
  return {};
}

FileError PendingWrite::start(const std::string& root, const std::string& path, std::unique_ptr<PendingWrite>& out,
                              Temporary temporary) {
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
  // A file the operator made read-only is kept, not swapped for a new one: a rename would
  // replace it whatever its own permissions say.
  if (replacing && ((old.st_mode & 0222) == 0 || ::faccessat(write->folder_.get(), name.c_str(), W_OK, AT_EACCESS) != 0)) {
    return "permission_denied: cannot write " + path + ": the file is read-only";
  }
  remove_stale_temporaries_once(folder);

  // The unnamed file is given its name through /proc; without /proc it could never land.
  static const bool can_link_unnamed = ::access("/proc/self/fd", X_OK) == 0;
  if (temporary == Temporary::unnamed_where_possible && can_link_unnamed) {
    write->file_.reset(::openat(write->folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    // Only a file system without unnamed files falls back to a named one.
    if (!write->file_ && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return file_error(errno, "write", path);
  }
  for (int attempt = 0; attempt < 100 && !write->file_; ++attempt) {
    write->temporary_ = temporary_name_for(name, random_suffix());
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
  // An unnamed file goes with its descriptor.
  if (!temporary_.empty()) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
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
  if (::fsync(file_.get()) != 0 || (temporary_.empty() && !give_name()) ||
      ::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) {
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

bool PendingWrite::give_name() {
  // Linked under a hidden name first, then renamed over the target: a link cannot replace a file.
  const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = temporary_name_for(name_, random_suffix());
    if (::linkat(AT_FDCWD, self.c_str(), folder_.get(), candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace orvane::shell
