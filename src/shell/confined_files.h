#pragma once
// Whole files opened by the kernel below the root of the scope that admitted them. A
// path is resolved and checked first (canonical_path.h, grant_enforcer.h); here it is
// opened relative to its root with no "..", no link and no magic link allowed on the
// way, so a folder swapped for a link after the check cannot lead anywhere else: the
// canonical path holds no link, and any link met now was put there since. Only plain
// files are read or replaced. Toolkit-free; any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "shell/file_operations.h"

namespace orvane::shell {

/// A descriptor that is closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

/// Opens the canonical `path`, at or below the canonical `root`, with `flags`. `what`
/// names the operation in the error ("read", "write").
FileError open_beneath(const std::string& root, const std::string& path, int flags, const char* what, UniqueFd& out);

/// Opens a plain file for reading, never waiting on a pipe or device.
FileError open_for_reading(const std::string& root, const std::string& path, UniqueFd& out);

/// A copy of the whole open file `source` (named `path` in errors) in memory, sealed so
/// that nothing can write it, grow it or shrink it, positioned at its start: a descriptor
/// that another process can read but that leads to no file of the disk.
FileError sealed_copy(int source, const std::string& path, UniqueFd& out);

/// The hidden name a write of the file `name` passes through: ".", the name (cut on a
/// character boundary so the whole stays within a file name's 255 bytes), ".", `suffix`
/// (six letters or digits) and ".orvane-tmp".
std::string temporary_name_for(std::string_view name, std::string_view suffix);
/// True for a name that `temporary_name_for` gives.
bool is_temporary_name(std::string_view name);

/// Removes from the folder the temporary files that writes cut off by a crash or a kill
/// left there: names of the program's own pattern that no process of the program holds
/// open. Answers how
/// many it removed.
std::size_t remove_stale_temporaries(int folder_fd);
/// The same, at most once per folder and run; the path is opened as a folder.
void remove_stale_temporaries_once(const std::string& folder);

/// A whole-file write under way: a fresh temporary file beside the target, which only
/// `commit` puts in the target's place. Abandoned (the temporary file removed) when it
/// goes without a successful commit. Where the file system allows, the temporary file
/// has no name until the commit, so a write cut off by a kill leaves nothing behind.
class PendingWrite {
 public:
  enum class Temporary { unnamed_where_possible, named };
  /// Checks the target (a plain file or nothing yet, never one made read-only) and makes
  /// the temporary file, with the old file's permissions or those a plain create would give.
  static FileError start(const std::string& root, const std::string& path, std::unique_ptr<PendingWrite>& out,
                         Temporary temporary = Temporary::unnamed_where_possible);
  ~PendingWrite();
  PendingWrite(const PendingWrite&) = delete;
  PendingWrite& operator=(const PendingWrite&) = delete;

  /// The temporary file, open for writing.
  int fd() const { return file_.get(); }
  const std::string& path() const { return path_; }
  /// Empty while the temporary file has no name.
  const std::string& temporary_name() const { return temporary_; }

  /// Checks that exactly `length` bytes arrived, flushes the file, renames it over the
  /// target and flushes the folder. On failure the write is abandoned.
  FileError commit(std::uint64_t length);
  /// Removes the temporary file; nothing else is touched.
  void abandon();

 private:
  PendingWrite() = default;
  /// Links the unnamed temporary file into the folder under a hidden name; errno on failure.
  bool give_name();
  UniqueFd folder_;
  UniqueFd file_;
  std::string path_;
  std::string name_;
  std::string temporary_;
  bool open_ = false;
};


}  // namespace orvane::shell
