#pragma once
// The file-system facility's work on paths that have already been resolved and
// admitted. Whole-file writes are atomic: a temporary file in the same directory,
// flushed to disk, then renamed over the old one, so a crash at any moment leaves the
// old content or the whole new one. Toolkit-free; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

/// An operation's failure, as "<code>: <what happened>", or empty on success.
using FileError = std::string;

struct DirectoryEntry {
  std::string name;  // as stored; not necessarily UTF-8
  bool is_file = false;
  bool is_directory = false;
  bool is_symlink = false;
};

/// The folder that holds `path` ("/" for a name at the top, "." for a bare name).
std::string parent_folder(const std::string& path);

/// "<code>: cannot <what> <path>: <reason>" for the failure `error` (an errno value).
FileError file_error(int error, const std::string& what, const std::string& path);

/// Whole-file reads and writes of the canonical `path`, opened below the canonical
/// `root` of the scope that admitted it (its own folder when none is given).
FileError read_whole_file(const std::string& path, std::vector<std::uint8_t>& out, const std::string& root = {});
FileError write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size,
                           const std::string& root = {});
/// Writes all of `data` at the descriptor's position; false with errno set on failure.
bool write_all(int fd, const std::uint8_t* data, std::size_t size);
FileError append_to_file(const std::string& path, std::string_view text);
/// With `recursive`, makes every missing parent and takes an existing directory as success.
FileError make_directory(const std::string& path, bool recursive);
FileError path_exists(const std::string& path, bool& exists);
FileError list_directory(const std::string& path, std::vector<DirectoryEntry>& out);
/// A file's size, or the sum of the files below a directory (links are not followed).
FileError size_of(const std::string& path, std::uint64_t& out);

}  // namespace orvane::shell
